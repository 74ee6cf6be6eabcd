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
    void* p = std::malloc(sizeof(T));
    if (p == nullptr) fatalError("out of space");
    T* n = new (p) T();
    n->nodetype = kind;
    return n;
}

// The kinds whose layout is the two-operand node and that dump as "binop":
// arithmetic, shift, bitwise, comparison and the list cell.
bool isBinop(int kind) {
    return kind > 0 && kind < 128 && std::strchr("+-*/%<>&^|123456L", kind) != nullptr;
}

// Children that freeTree must free, in order; empty ones are skipped.
// Returns false for a kind outside the table.
template <class Push>
bool ownedChildren(node* n, Push push) {
    int k = n->nodetype;
    if (isBinop(k) || k == 'a' || k == 'o' || k == 'x') {
        push(n->left);
        push(n->right);
        return true;
    }
    switch (k) {
        case 'n':
        case 'i':
        case 'd':
            push(n->left);
            return true;
        case 'C':
            push(static_cast<callnode*>(n)->args);
            return true;
        case 'F':
        case 'f':
        case 'z':
            push(static_cast<builtinnode*>(n)->args);
            return true;
        case '=':
            push(static_cast<setnode*>(n)->value);
            return true;
        case 'K':
        case 's':
        case 'N':
            return true;
        case 'I':
        case 'W':
        case 'R': {
            auto* f = static_cast<flownode*>(n);
            push(f->cond);
            push(f->body);
            push(f->elsebody);
            return true;
        }
        case 'G':
        case 'Q': {
            auto* g = static_cast<loopnode*>(n);
            push(g->from);
            push(g->to);
            push(g->body);
            push(g->breakif);
            return true;
        }
        default:
            return false;
    }
}

// Releases what a single node owns besides its children, then the node.
void freeOne(node* n) {
    if (n->nodetype == 'K') {
        auto* k = static_cast<numnode*>(n);
        if (k->number != nullptr) nrRelease(&k->number);
    } else if (n->nodetype == 's') {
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
// to dump, in order, to kids.
void dumpOne(node* n, std::vector<node*>& kids) {
    int k = n->nodetype;
    std::printf("nodetype='%c': ", k);
    if (isBinop(k)) {
        std::printf("binop %c\n", k);
        kids = {n->left, n->right};
        return;
    }
    switch (k) {
        case 'a':
        case 'o':
        case 'x':
        case 'n':
            std::printf("logicalop %c\n", k);
            kids = {n->left, n->right};
            return;
        case 'i':
        case 'd':
            std::printf("unop %c\n", k);
            kids = {n->left};
            return;
        case '=': {
            auto* s = static_cast<setnode*>(n);
            std::printf("= %s\n", s->sym->name);
            kids = {s->value};
            return;
        }
        case 'C': {
            auto* c = static_cast<callnode*>(n);
            std::printf("call %s\n", c->sym->name);
            kids = {c->args};
            return;
        }
        case 'F':
        case 'f':
        case 'z': {
            auto* b = static_cast<builtinnode*>(n);
            std::printf("builtin fn %d\n", b->fnid);
            kids = {b->args};
            return;
        }
        case 'I':
        case 'W':
        case 'R': {
            auto* f = static_cast<flownode*>(n);
            std::printf("flow %c\n", k);
            kids = {f->cond};  // the condition prints even when empty
            if (f->body) kids.push_back(f->body);
            if (f->elsebody) kids.push_back(f->elsebody);
            return;
        }
        case 'G':
        case 'Q': {
            auto* g = static_cast<loopnode*>(n);
            std::printf("foreach '%s' in %c\n", g->var->name, k);
            for (node* part : {g->from, g->to, g->body, g->breakif})
                if (part) kids.push_back(part);
            return;
        }
        case 'K': {
            NUMR* v = static_cast<numnode*>(n)->number;
            mpShowDecimal(nullptr, v->dig, v->ndig, "\n");
            return;
        }
        case 's':
            std::printf("'%s'\n", static_cast<strnode*>(n)->text);
            return;
        case 'N':
            std::printf("ref %s\n", static_cast<refnode*>(n)->sym->name);
            return;
        default:
            std::printf("bad %c\n", k);
            return;
    }
}

}  // namespace

node* newNode(int kind, node* left, node* right) {
    node* n = allocNode<node>(kind);
    n->left = left;
    n->right = right;
    return n;
}

node* newNumNode(std::uint32_t v) {
    numnode* n = allocNode<numnode>('K');
    n->number = nrNew();
    nrSetSmall(n->number, v);
    return n;
}

node* newNumNodeFrom(NUMR* number) {
    numnode* n = allocNode<numnode>('K');
    n->number = number;
    return n;
}

node* newStrNode(char* text) {
    strnode* n = allocNode<strnode>('s');
    n->text = text;
    return n;
}

node* newRefNode(symbol* sym) {
    refnode* n = allocNode<refnode>('N');
    n->sym = sym;
    return n;
}

node* newSetNode(symbol* sym, node* value) {
    setnode* n = allocNode<setnode>('=');
    n->sym = sym;
    n->value = value;
    return n;
}

node* newCallNode(node* args, symbol* sym) {
    callnode* n = allocNode<callnode>('C');
    n->args = args;
    n->sym = sym;
    return n;
}

node* newBuiltinNode(node* args, int fnid) {
    int kind = fnid < 128 ? 'F' : fnid < 256 ? 'f' : 'z';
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
    void* p = std::malloc(sizeof(paramcell));
    if (p == nullptr) fatalError("out of space");
    return new (p) paramcell{sym, next};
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
            if (!ownedChildren(t, collect))
                std::printf("internal error: free bad node %c\n", t->nodetype);
            freeOne(t);
            while (count > 0) work.push_back(kids[--count]);
        }
    } catch (const std::bad_alloc&) {
        fatalError("out of space");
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
        fatalError("out of space");
    }
}
