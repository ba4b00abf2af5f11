// A small, strict reader of the part of the DOT language that `zelkfix --map` writes, for the
// unit tests and the fuzz target: it refuses whatever the map never writes, so that a byte of
// a data file that ends a string, starts an escape, names an entity or brings an attribute of
// its own shows as an error. The grammar it takes:
//
//   graph      = "digraph" ID "{" LF statement* "}" LF          (then nothing)
//   statement  = "  " ( ID "=" ID ";" LF                         a graph attribute
//                     | ("node" | "edge") list ";" LF            defaults
//                     | node list? ";" LF                        a node
//                     | node "->" node list? ";" LF              one edge )
//   list       = " [" ID "=" ID (", " ID "=" ID)* "]"
//   node       = a number 1 to 32767 written bare, or a quoted ID
//   ID         = [A-Za-z_][A-Za-z_0-9]* | [0-9.]+ | '"' text '"' | '<' html '>'
//   text       = UTF-8 without control characters, where a backslash begins '\n' (a line
//                end), '\"' (a quote) or four backslashes (one backslash, as Graphviz shows
//                it: it reads a tooltip's escapes twice), and '&' begins "&amp;" only
//   html       = elements of the tags TABLE, TR, TD, FONT, B and BR (<BR .../> only), each
//                with the attributes the legend uses, properly nested, and text without '<',
//                '>', '&' or control characters but line ends
//
// Each attribute name must be one the map uses in that place, and the names whose values form
// a closed set (shapes, styles, colours, layout, ...) must have one of those values.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace dotcheck {

using Attributes = std::map<std::string, std::string>;  // values as written, quotes removed

struct Edge {
    std::string from;
    std::string to;
    Attributes attributes;
};

// An HTML-like label as a tree. The root has no tag: its children are the label's top elements.
struct HtmlElement {
    std::string tag;
    std::vector<std::pair<std::string, std::string>> attributes;  // in order, each name once
    std::vector<HtmlElement> children;
    std::string text;  // the text directly inside it, its pieces joined, a <BR/> as a line end
};

struct Graph {
    std::string name;
    Attributes attributes;                    // of the graph itself
    std::map<std::string, Attributes> nodes;  // each node's attributes, later ones overriding
    std::vector<std::string> nodeOrder;       // first statements, in order
    std::vector<Edge> edges;
    std::map<std::string, HtmlElement> labels;  // the HTML-like labels of nodes, read
};

struct Reading {
    bool ok = false;
    std::string error;  // where and what, when not ok
    Graph graph;
};

Reading readDot(std::string_view text);

// A quoted value's text as Graphviz shows it, its escapes undone (\" \n, four backslashes,
// &amp;).
std::string unescaped(std::string_view value);

// The value of an element's attribute, or "" when it has none.
std::string_view attributeOf(const HtmlElement& element, std::string_view name);

// An HTML-like label (a value written between '<' and '>', which the reading keeps with them)
// read as a tree.
struct HtmlReading {
    bool ok = false;
    std::string error;
    HtmlElement root;
};

HtmlReading readHtml(std::string_view label);

// The map's legend (the node "legend", a table of samples and their words) read back: each
// row's words, and the look that its sample shows, in the map's attributes. A node's sample is
// a table cell: its border's width (penwidth, when not 1), colour and dashes, its fill and its
// number's colour, a second table around it for a second outline (peripheries=2); a path's is an
// arrow in its colour, a line for dir=none, a loop for a path back to its cell.
struct LegendRow {
    std::string words;  // its lines joined by spaces
    Attributes look;
    bool loop = false;
};
struct Legend {
    bool ok = false;
    std::string error;
    std::vector<LegendRow> rows;
};
Legend legendOf(const Graph& graph);

// A node's look: its attributes but those that say what it is or where it goes (tooltip,
// label, fixedsize).
Attributes lookOf(Attributes attributes);

// The first of the attributes of a node or an edge ("name=value") that no row of the legend
// explains (a row explains it when it holds it and the node or edge has all of the row's), or
// "". What lookOf leaves out needs no explaining.
std::string unexplained(const Legend& legend, const Attributes& attributes);

}  // namespace dotcheck
