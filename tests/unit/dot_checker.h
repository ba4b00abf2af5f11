// A small, strict reader of the part of the DOT language that `zelkfix --map` writes, for the
// unit tests and the fuzz target: it refuses whatever the map never writes, so that a byte of
// a data file that ends a string, starts an escape, names an entity or brings an attribute of
// its own shows as an error. The grammar it takes:
//
//   graph      = "digraph" ID "{" LF statement* "}" LF          (then nothing)
//   statement  = "  " ( ID "=" ID ";" LF                         a graph attribute
//                     | ("node" | "edge") list ";" LF            defaults
//                     | node list? ";" LF                        a node
//                     | node "->" node list? ";" LF              one edge
//                     | "subgraph" ID "{" LF statement* "  }" LF )  at the top only,
//                                                                  its statements indented two
//                                                                  more spaces
//   list       = " [" ID "=" ID (", " ID "=" ID)* "]"
//   node       = a number 1 to 32767 written bare, or a quoted ID
//   ID         = [A-Za-z_][A-Za-z_0-9]* | [0-9.]+ | '"' text '"'
//   text       = UTF-8 without control characters, where a backslash is followed by '"', '\'
//                or 'n' only, and '&' begins "&amp;" only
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
    std::string subgraph;  // "" at the top
};

struct Graph {
    std::string name;
    Attributes attributes;                    // of the graph itself (at the top)
    std::map<std::string, Attributes> nodes;  // each node's attributes, later ones overriding
    std::map<std::string, std::string> nodeSubgraph;  // where each node was first stated
    std::vector<std::string> nodeOrder;               // first statements, in order
    std::vector<Edge> edges;
    std::map<std::string, Attributes> subgraphs;  // their own attributes
};

struct Reading {
    bool ok = false;
    std::string error;  // where and what, when not ok
    Graph graph;
};

Reading readDot(std::string_view text);

// A quoted value's text with its escapes undone (\" \\ \n &amp;).
std::string unescaped(std::string_view value);

}  // namespace dotcheck
