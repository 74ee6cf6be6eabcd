// Syntax trees: one constructor per layout, freeing and the debug dump.
//
// Nodes are plain records placed in malloc'ed storage, so a node of any
// layout, even one whose kind was damaged, goes back with one free(). A 's'
// node's text comes from malloc as well (the scanner's copy of the token).
//
// Trees can be as deep as the input makes them (a generated line of 200000
// additions is a left-deep chain of that length), so freeTree and dumpTree
// walk them with an explicit stack on the heap instead of recursing on the
// machine stack. Both visit nodes in the same order as the plain recursive
// definition: a node, then its children from first to last.
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "interp/interp.h"

namespace {

template <class T>
T* allocNode(int kind) {
    T* n = new (checkedAlloc(sizeof(T), messages.outOfSpace)) T();
    n->nodetype = kind;
    return n;
}

// The kinds in the order of nodeKind. The label begins each kind's dump
// line; silent kinds are the top-level lines whose value the statement loop
// does not show (strings, output statements, repeat and for loops, lists,
// format wrappers). 'n' walks both operands like the two-operand kinds: its
// empty right prints as NULL in the dump.
constexpr kindInfo kindTable[] = {
    {kindAdd, childrenOperands, "binop", false},
    {kindSub, childrenOperands, "binop", false},
    {kindMul, childrenOperands, "binop", false},
    {kindDiv, childrenOperands, "binop", false},
    {kindMod, childrenOperands, "binop", false},
    {kindShl, childrenOperands, "binop", false},
    {kindShr, childrenOperands, "binop", false},
    {kindBand, childrenOperands, "binop", false},
    {kindBxor, childrenOperands, "binop", false},
    {kindBor, childrenOperands, "binop", false},
    {kindGreater, childrenOperands, "binop", false},
    {kindLess, childrenOperands, "binop", false},
    {kindUnequal, childrenOperands, "binop", false},
    {kindEqual, childrenOperands, "binop", false},
    {kindGreaterEq, childrenOperands, "binop", false},
    {kindLessEq, childrenOperands, "binop", false},
    {kindAnd, childrenOperands, "logicalop", false},
    {kindOr, childrenOperands, "logicalop", false},
    {kindXor, childrenOperands, "logicalop", false},
    {kindNot, childrenOperands, "logicalop", false},
    {kindIncr, childrenOperand, "unop", false},
    {kindDecr, childrenOperand, "unop", false},
    {kindList, childrenOperands, "binop", true},
    {kindNumber, childrenNone, "", false},
    {kindString, childrenNone, "", true},
    {kindRef, childrenNone, "ref", false},
    {kindSet, childrenValue, "=", false},
    {kindCall, childrenArgs, "call", false},
    {kindBuiltin, childrenArgs, "builtin fn", false},
    {kindOutput, childrenArgs, "builtin fn", true},
    {kindWrapper, childrenArgs, "builtin fn", true},
    {kindIf, childrenFlow, "flow", false},
    {kindWhile, childrenFlow, "flow", false},
    {kindRepeat, childrenFlow, "flow", true},
    {kindRange, childrenLoop, "foreach", true},
    {kindForList, childrenLoop, "foreach", true},
};
constexpr int kindCount = sizeof kindTable / sizeof kindTable[0];

// Row numbers by kind character, -1 for none: the table is looked up once
// per node freed or dumped.
constexpr auto kindRows = [] {
    struct {
        signed char row[128];
    } index{};
    for (signed char& r : index.row) r = -1;
    for (int i = 0; i < kindCount; ++i) index.row[kindTable[i].kind] = static_cast<signed char>(i);
    return index;
}();

// Children that freeTree must free, in order; empty ones are skipped.
// Returns false for a kind outside the table.
template <class Push>
bool ownedChildren(node* n, Push push) {
    const kindInfo* info = findKind(n->nodetype);
    if (info == nullptr) return false;
    switch (info->children) {
        case childrenOperands:
            push(n->left);
            push(n->right);
            break;
        case childrenOperand:
            push(n->left);
            break;
        case childrenValue:
            push(static_cast<setnode*>(n)->value);
            break;
        case childrenArgs:
            // callnode and builtinnode keep their args in the same place.
            push(n->nodetype == kindCall ? static_cast<callnode*>(n)->args
                                         : static_cast<builtinnode*>(n)->args);
            break;
        case childrenFlow: {
            auto* f = static_cast<flownode*>(n);
            push(f->cond);
            push(f->body);
            push(f->elsebody);
            break;
        }
        case childrenLoop: {
            auto* g = static_cast<loopnode*>(n);
            push(g->from);
            push(g->to);
            push(g->body);
            push(g->breakif);
            break;
        }
        case childrenNone:
            break;
    }
    return true;
}

// Releases what a single node owns besides its children, then the node.
void freeOne(node* n) {
    if (n->nodetype == kindNumber) {
        auto* k = static_cast<numnode*>(n);
        if (k->number != nullptr) nrRelease(&k->number);
    } else if (n->nodetype == kindString) {
        std::free(static_cast<strnode*>(n)->text);
    }
    std::free(n);
}

// 2 × level blanks. A deep tree's dump is quadratic in its depth, so the
// blanks go out in writes of a fixed block rather than one padding character
// at a time as "%*s" would produce them; the output is the same. The block is
// static storage, not a buffer kept on the heap between dumps.
void indent(int level) {
    struct blankBlock {
        char text[512];
        blankBlock() { std::memset(text, ' ', sizeof text); }
    };
    static const blankBlock blanks;
    if (level <= 0) return;
    std::size_t want = 2 * static_cast<std::size_t>(level);
    while (want > 0) {
        std::size_t part = want < sizeof blanks.text ? want : sizeof blanks.text;
        std::fwrite(blanks.text, 1, part, stdout);
        want -= part;
    }
}

// Prints one node's line (after its indentation) and appends the children
// to dump, in order, to kids. Every child of the operand, value and argument
// layouts prints, NULL when empty; of a flow node the condition always and
// the rest when present; of a loop only what is present.
void dumpOne(node* n, std::vector<node*>& kids) {
    int k = n->nodetype;
    std::printf("nodetype='%c': ", k);
    const kindInfo* info = findKind(k);
    if (info == nullptr) {
        std::printf("bad %c\n", k);
        return;
    }
    switch (info->children) {
        case childrenOperands:
            std::printf("%s %c\n", info->label, k);
            kids = {n->left, n->right};
            return;
        case childrenOperand:
            std::printf("%s %c\n", info->label, k);
            kids = {n->left};
            return;
        case childrenValue: {
            auto* s = static_cast<setnode*>(n);
            std::printf("%s %s\n", info->label, s->sym->name);
            kids = {s->value};
            return;
        }
        case childrenArgs:
            if (k == kindCall) {
                auto* c = static_cast<callnode*>(n);
                std::printf("%s %s\n", info->label, c->sym->name);
                kids = {c->args};
            } else {
                auto* b = static_cast<builtinnode*>(n);
                std::printf("%s %d\n", info->label, b->fnid);
                kids = {b->args};
            }
            return;
        case childrenFlow: {
            auto* f = static_cast<flownode*>(n);
            std::printf("%s %c\n", info->label, k);
            kids = {f->cond};
            if (f->body) kids.push_back(f->body);
            if (f->elsebody) kids.push_back(f->elsebody);
            return;
        }
        case childrenLoop: {
            auto* g = static_cast<loopnode*>(n);
            std::printf("%s '%s' in %c\n", info->label, g->var->name, k);
            for (node* part : {g->from, g->to, g->body, g->breakif})
                if (part) kids.push_back(part);
            return;
        }
        case childrenNone:
            break;
    }
    if (k == kindNumber) {
        NUMR* v = static_cast<numnode*>(n)->number;
        mpShowDecimal(nullptr, v->dig, v->ndig, "\n");
    } else if (k == kindString) {
        std::printf("'%s'\n", static_cast<strnode*>(n)->text);
    } else {
        std::printf("%s %s\n", info->label, static_cast<refnode*>(n)->sym->name);
    }
}

}  // namespace

const kindInfo* findKind(int kind) {
    if (kind < 0 || kind >= 128) return nullptr;
    int row = kindRows.row[kind];
    return row < 0 ? nullptr : &kindTable[row];
}

node* newNode(int kind, node* left, node* right) {
    node* n = allocNode<node>(kind);
    n->left = left;
    n->right = right;
    return n;
}

node* newNumNode(std::uint32_t v) {
    numnode* n = allocNode<numnode>(kindNumber);
    n->number = nrNew();
    nrSetSmall(n->number, v);
    return n;
}

node* newNumNodeFrom(NUMR* number) {
    numnode* n = allocNode<numnode>(kindNumber);
    n->number = number;
    return n;
}

node* newStrNode(char* text) {
    strnode* n = allocNode<strnode>(kindString);
    n->text = text;
    return n;
}

node* newRefNode(symbol* sym) {
    refnode* n = allocNode<refnode>(kindRef);
    n->sym = sym;
    return n;
}

node* newSetNode(symbol* sym, node* value) {
    setnode* n = allocNode<setnode>(kindSet);
    n->sym = sym;
    n->value = value;
    return n;
}

node* newCallNode(node* args, symbol* sym) {
    callnode* n = allocNode<callnode>(kindCall);
    n->args = args;
    n->sym = sym;
    return n;
}

node* newBuiltinNode(node* args, int fnid) {
    int kind = fnid < 128 ? kindBuiltin : fnid < 256 ? kindOutput : kindWrapper;
    builtinnode* n = allocNode<builtinnode>(kind);
    n->args = args;
    n->fnid = fnid;
    return n;
}

node* newFlowNode(int kind, node* cond, node* body, node* elsebody) {
    flownode* n = allocNode<flownode>(kind);
    n->cond = cond;
    n->body = body;
    n->elsebody = elsebody;
    return n;
}

node* newLoopNode(int kind, symbol* var, node* from, node* to, node* body, node* breakif) {
    loopnode* n = allocNode<loopnode>(kind);
    n->var = var;
    n->from = from;
    n->to = to;
    n->body = body;
    n->breakif = breakif;
    return n;
}

paramcell* newParamCell(symbol* sym, paramcell* next) {
    return new (checkedAlloc(sizeof(paramcell), messages.outOfSpace)) paramcell{sym, next};
}

// Depth-first with a work list: pop a node, push its children last to first
// so the first child is taken next, free the node. A damaged kind is
// reported in the order the recursive walk would reach it.
void freeTree(node* n) {
    if (n == nullptr) return;
    try {
        std::vector<node*> work{n};
        node* kids[5];
        while (!work.empty()) {
            node* t = work.back();
            work.pop_back();
            int count = 0;
            auto collect = [&](node* c) {
                if (c) kids[count++] = c;
            };
            if (!ownedChildren(t, collect)) internalError(messages.freeBadNode, t->nodetype);
            freeOne(t);
            while (count > 0) work.push_back(kids[--count]);
        }
    } catch (const std::bad_alloc&) {
        fatalError(messages.outOfSpace);
    }
}

void freeParams(paramcell* p) {
    while (p != nullptr) {
        paramcell* next = p->next;
        std::free(p);
        p = next;
    }
}

// Pre-order with an explicit stack of (node, level); children are pushed last
// to first so they print first to last, each at level + 1.
void dumpTree(node* n, int level) {
    try {
        std::vector<std::pair<node*, int>> work{{n, level}};
        std::vector<node*> kids;
        while (!work.empty()) {
            auto [t, lv] = work.back();
            work.pop_back();
            indent(lv);
            if (t == nullptr) {
                std::fputs("NULL\n", stdout);
                continue;
            }
            kids.clear();
            dumpOne(t, kids);
            for (auto it = kids.rbegin(); it != kids.rend(); ++it) work.emplace_back(*it, lv + 1);
        }
    } catch (const std::bad_alloc&) {
        fatalError(messages.outOfSpace);
    }
}
