/* The grammar of the statement language, LALR(1). A complete top-level line
 * goes to the shell's statement loop as soon as its EOL is shifted; a
 * function definition is stored and a shell command carried out as soon as
 * each is complete. The parser is pure, so a nested activation started from
 * a command's action (load, restore) has its own lookahead and leaves the
 * outer one's untouched.
 */
%code top {
/* The stack starts with 200 entries on the machine stack and doubles on the
   heap, up to 10000; deeper is "memory exhausted". */
#define YYINITDEPTH 200
#define YYMAXDEPTH 10000
}

%code requires {
#include "frontend/frontend.h"
}

%code provides {
int yylex(YYSTYPE* lval);
}

%code {
#include <cstdlib>

namespace {
// The rest of the line is skipped, up to its own newline even inside a
// block; endOwnLine then leaves the blocks.
void yyerror(const char* message) {
    if (!takeCancelledError()) reportError("%s", message);
    skipLine();
}
}  // namespace
}

%define api.pure full
/* save and restore followed by a string: the string is the file name (the
   shift), never a statement of its own after a bare save or restore. */
%expect 2

%union {
    node* tree;
    paramcell* params;
    symbol* sym;
    char* text;
    NUMR* number;
    int ival;
}

%token <number> NUMBER
%token <text> STRING HELPWORD
%token <sym> NAME
%token <ival> FUNC PFUNC CMP
%token EOL IF THEN ELSE FI WHILE DO DONE DEFINE FOR IN REPEAT UNTIL BREAKIF DOTDOT TRUE FALSE
%token PROMPT VERBOSE ON OFF VERSION LOAD HELP GETCWD CHDIR SYSTEM SAVE RESTORE SETSEP SHOWHEX
%token OR XOR AND BOR BXOR BAND SHL SHR DIV MOD NOT INCR DECR START SHEBANG

%type <tree> expr stmt stmts exprlist
%type <params> paramlist

/* What error recovery drops is freed; the symbols stay in the table. */
%destructor { if ($$ != nullptr) freeTree($$); } <tree>
%destructor { freeParams($$); } <params>
%destructor { std::free($$); } <text>
%destructor { nrRelease(&$$); } <number>

/* Precedence, loosest first. */
%precedence PFUNC        /* puts x + y prints x + y: the operand is the longest expression */
%precedence '='          /* x = y + z assigns y + z; x + y = z is x + (y = z) */
%left OR XOR             /* logical or, exclusive or */
%left AND                /* logical and binds tighter than or */
%left BOR                /* bitwise or */
%left BXOR               /* bitwise exclusive or */
%left BAND               /* bitwise and */
%left CMP                /* x < y < z compares (x < y) with z */
%left SHL SHR            /* 1 << 2 + 1 is 8: shifts bind looser than + */
%left '+' '-'            /* sums */
%left '*' DIV MOD        /* products */
%precedence NOT          /* not x + y is (not x) + y */
%precedence INCR DECR    /* postfix: not x++ is not (x++); x++ ++ increments twice */

%start lines

%%

/* ---- Top-level lines, definitions and shell commands ---- */
lines
    : %empty                                        { }
    | lines stmts EOL                               { if (shell.runTopStatement($2)) YYACCEPT; }
    | lines DEFINE NAME '(' paramlist ')' '=' stmts EOL
                                                    { defineFunction($3, $5, $8); if (endOwnLine()) YYACCEPT; }
    | lines LOAD STRING                             { shell.runCommand(cmdLoad, $3); }
    | lines PROMPT STRING                           { shell.runCommand(cmdPrompt, $3); }
    | lines SETSEP STRING                           { shell.runCommand(cmdSetsep, $3); }
    | lines VERSION                                 { shell.runCommand(cmdVersion, nullptr); }
    | lines VERBOSE ON                              { shell.runCommand(cmdVerboseOn, nullptr); }
    | lines VERBOSE OFF                             { shell.runCommand(cmdVerboseOff, nullptr); }
    | lines SHOWHEX ON                              { shell.runCommand(cmdShowhexOn, nullptr); }
    | lines SHOWHEX OFF                             { shell.runCommand(cmdShowhexOff, nullptr); }
    | lines HELP                                    { shell.runCommand(cmdHelp, nullptr); }
    | lines HELPWORD                                { shell.runCommand(cmdHelpWord, $2); }
    | lines GETCWD                                  { shell.runCommand(cmdGetcwd, nullptr); }
    | lines CHDIR STRING                            { shell.runCommand(cmdChdir, $3); }
    | lines SYSTEM STRING                           { shell.runCommand(cmdSystem, $3); }
    | lines SAVE STRING                             { shell.runCommand(cmdSave, $3); }
    | lines SAVE                                    { shell.runCommand(cmdSave, nullptr); }
    | lines RESTORE                                 { shell.runCommand(cmdRestore, nullptr); }
    | lines RESTORE STRING                          { shell.runCommand(cmdRestore, $3); }
    | lines SHEBANG                                 { shell.runCommand(cmdShebang, nullptr); }
    | lines error EOL                               { yyerrok; if (endOwnLine()) YYACCEPT; }
    ;

/* ---- Statements: control flow builds 'I' 'W' 'R' 'Q' 'G' ---- */
stmt
    : IF expr THEN stmts FI                         { $$ = newFlowNode('I', $2, $4, nullptr); }
    | IF expr THEN stmts ELSE stmts FI              { $$ = newFlowNode('I', $2, $4, $6); }
    | WHILE expr DO stmts DONE                      { $$ = newFlowNode('W', $2, $4, nullptr); }
    | REPEAT stmts UNTIL expr                       { $$ = newFlowNode('R', $4, $2, nullptr); }
    | FOR NAME IN '(' exprlist ')' DO stmts DONE    { $$ = newLoopNode('Q', $2, $5, nullptr, $8, nullptr); }
    | FOR NAME IN '(' expr DOTDOT expr ')' DO stmts DONE
                                                    { $$ = newLoopNode('G', $2, $5, $7, $10, nullptr); }
    | FOR NAME IN '(' expr DOTDOT expr ')' DO stmts BREAKIF expr DONE
                                                    { $$ = newLoopNode('G', $2, $5, $7, $10, $12); }
    | expr                                          { $$ = $1; }
    ;

/* ---- Expressions: operators build two-operand nodes of their kind ---- */
expr
    : expr CMP expr                                 { $$ = newNode('0' + $2, $1, $3); }
    | expr '+' expr                                 { $$ = newNode('+', $1, $3); }
    | expr '-' expr                                 { $$ = newNode('-', $1, $3); }
    | expr '*' expr                                 { $$ = newNode('*', $1, $3); }
    | expr DIV expr                                 { $$ = newNode('/', $1, $3); }
    | expr MOD expr                                 { $$ = newNode('%', $1, $3); }
    | expr SHL expr                                 { $$ = newNode('<', $1, $3); }
    | expr SHR expr                                 { $$ = newNode('>', $1, $3); }
    | expr BAND expr                                { $$ = newNode('&', $1, $3); }
    | expr BXOR expr                                { $$ = newNode('^', $1, $3); }
    | expr BOR expr                                 { $$ = newNode('|', $1, $3); }
    | expr AND expr                                 { $$ = newNode('a', $1, $3); }
    | expr OR expr                                  { $$ = newNode('o', $1, $3); }
    | expr XOR expr                                 { $$ = newNode('x', $1, $3); }
    | NOT expr                                      { $$ = newNode('n', $2, nullptr); }
    | expr INCR                                     { $$ = newNode('i', $1, nullptr); }
    | expr DECR                                     { $$ = newNode('d', $1, nullptr); }
    | '(' expr ')'                                  { $$ = $2; }
    | NUMBER                                        { $$ = newNumNodeFrom($1); }
    | PFUNC expr                                    { $$ = newBuiltinNode($2, $1); }
    | FUNC '(' exprlist ')'                         { $$ = newBuiltinNode($3, $1); }
    | NAME                                          { $$ = newRefNode($1); }
    | NAME '=' expr                                 { $$ = newSetNode($1, $3); }
    | NAME '(' exprlist ')'                         { $$ = newCallNode($3, $1); }
    | STRING                                        { $$ = newStrNode($1); }
    | FALSE                                         { $$ = newNumNode(0); }
    | TRUE                                          { $$ = newNumNode(1); }
    ;

/* ---- Lists: 'L' cells nesting to the right, a last element standing alone ---- */
exprlist
    : expr                                          { $$ = $1; }
    | expr ',' exprlist                             { $$ = newNode('L', $1, $3); }
    ;

paramlist
    : NAME                                          { $$ = newParamCell($1, nullptr); }
    | NAME ',' paramlist                            { $$ = newParamCell($1, $3); }
    ;

stmts
    : %empty                                        { $$ = nullptr; }
    | stmt                                          { $$ = $1; }
    | stmt ';' stmts                                { $$ = $3 == nullptr ? $1 : newNode('L', $1, $3); }
    ;

%%

int parse() {
    // A line too deep for the stack ends the activation with 2; the rest of
    // that line is skipped as error recovery would skip it, and parsing goes
    // on with a fresh activation from the next line.
    for (;;) {
        int result = yyparse();
        if (result != 2) return result;
        YYSTYPE value;
        int token;
        while ((token = yylex(&value)) != EOL && token != YYEOF) {
            if (token == NUMBER) nrRelease(&value.number);
            if (token == STRING || token == HELPWORD) std::free(value.text);
        }
        if (token == YYEOF) return 1;
        if (endOwnLine()) return 0;
    }
}
