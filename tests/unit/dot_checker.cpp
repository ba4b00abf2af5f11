// The strict reader of the map's DOT: a cursor over the text, one function per rule of the
// grammar in the header.
#include "tests/unit/dot_checker.h"

#include <set>

namespace dotcheck {

namespace {

// Selects the table of attributes that applies where the cursor stands.
enum class Place { Graph, Node, Edge };

const std::set<std::string> Shapes = {"circle", "octagon",   "diamond", "doubleoctagon",
                                      "box",    "plaintext", "point"};
const std::set<std::string> Styles = {"filled", "dashed", "invis"};
const std::set<std::string> Colours = {"red",          "blue", "purple", "white",    "orange",
                                       "lightskyblue", "plum", "khaki",  "palegreen"};

// The names allowed in each place; a closed set of values where there is one (empty: any
// number for the sizes, any text for labels and tooltips).
struct Allowed {
    // `values` is consulted for Closed only; the other kinds leave it empty.
    std::string name;
    std::set<std::string> values;
    enum Kind { Closed, Number, Text } kind;
};

const std::vector<Allowed>& allowedIn(Place place) {
    // The tables are built at the first call and live until the program ends, so the returned
    // reference stays valid.
    static const std::vector<Allowed> graph = {
        {"charset", {"UTF-8"}, Allowed::Closed},
        {"layout", {"sfdp"}, Allowed::Closed},
        {"overlap", {"prism10"}, Allowed::Closed},
        {"outputorder", {"edgesfirst"}, Allowed::Closed},
        {"label", {}, Allowed::Text},
        {"fontsize", {}, Allowed::Number},
    };
    static const std::vector<Allowed> node = {
        {"shape", Shapes, Allowed::Closed},
        {"style", Styles, Allowed::Closed},
        {"fillcolor", Colours, Allowed::Closed},
        {"fontcolor", Colours, Allowed::Closed},
        {"tooltip", {}, Allowed::Text},
        {"label", {}, Allowed::Text},
        {"fixedsize", {"true", "false"}, Allowed::Closed},
        {"width", {}, Allowed::Number},
        {"fontsize", {}, Allowed::Number},
        {"margin", {}, Allowed::Number},
    };
    static const std::vector<Allowed> edge = {
        {"dir", {"both"}, Allowed::Closed}, {"color", Colours, Allowed::Closed},
        {"style", Styles, Allowed::Closed}, {"arrowsize", {}, Allowed::Number},
        {"label", {}, Allowed::Text},       {"fontsize", {}, Allowed::Number},
    };
    return place == Place::Graph ? graph : place == Place::Node ? node : edge;
}

bool isLetter(char c) {
    // The underscore counts as a letter, so a name such as cluster_1 can be read without quotes.
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// The length of a well-formed UTF-8 character at the start of `s` that is not a control
// character (C0, DEL, C1), or 0.
std::size_t characterLength(std::string_view s) {
    // `s` must not be empty; id() checks for the end of the text before it calls. The cast keeps
    // bytes from 0x80 up from being negative where char is signed.
    const auto b0 = static_cast<unsigned char>(s[0]);
    if (b0 < 0x20 || b0 == 0x7F) return 0;
    if (b0 < 0x80) return 1;
    std::size_t length = 0;
    char32_t cp = 0;
    // The lead byte gives the length and the top bits. For é, C3 A9: length 2 and cp 3, then 3 *
    // 64 + 0x29 = 0xE9. A continuation byte in first place matches no branch and is refused.
    if ((b0 & 0xE0) == 0xC0) {
        length = 2;
        cp = b0 & 0x1F;
    } else if ((b0 & 0xF0) == 0xE0) {
        length = 3;
        cp = b0 & 0x0F;
    } else if ((b0 & 0xF8) == 0xF0) {
        length = 4;
        cp = b0 & 0x07;
    } else {
        return 0;
    }
    if (s.size() < length) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        const auto b = static_cast<unsigned char>(s[i]);
        if ((b & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (b & 0x3F);
    }
    // Indexed by length, to refuse overlong forms: C0 80 decodes to 0, below the 0x80 that two
    // bytes must reach.
    static const char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < smallest[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    if (cp >= 0x80 && cp < 0xA0) return 0;
    return length;
}

// Each rule returns false once something does not fit, and its callers pass that straight up. The
// cursor and the graph are then left partway, so a Reader serves for one text.
struct Reader {
    std::string_view text;
    // Never passes text.size(), because each advance follows a match or a bounds check; substr
    // would throw beyond the end.
    std::size_t at = 0;
    std::string error;
    Graph graph;

    bool fail(const std::string& what) {
        // Only the first failure is kept. Its line is one more than the newlines before the
        // cursor.
        if (error.empty()) {
            std::size_t line = 1;
            for (std::size_t i = 0; i < at && i < text.size(); ++i) line += text[i] == '\n';
            error = "line " + std::to_string(line) + ": " + what;
        }
        return false;
    }
    bool literal(std::string_view expected) {
        if (text.substr(at, expected.size()) != expected)
            return fail("expected '" + std::string(expected) + "'");
        at += expected.size();
        return true;
    }
    // Neither moves the cursor nor records an error, so it can be used to choose between rules.
    bool startsWith(std::string_view s) const { return text.substr(at, s.size()) == s; }

    // An ID: `quoted` says whether it was in quotes; its text as written, quotes removed.
    bool id(std::string& value, bool& quoted) {
        value.clear();
        quoted = false;
        if (at >= text.size()) return fail("expected an ID, found the end");
        if (text[at] == '"') {
            quoted = true;
            ++at;
            while (true) {
                if (at >= text.size()) return fail("a string without its closing quote");
                const char c = text[at];
                if (c == '"') break;
                if (c == '\\') {
                    if (at + 1 >= text.size()) return fail("a backslash at the end");
                    const char next = text[at + 1];
                    // Only these three escapes are accepted. Both characters are kept as written,
                    // which also stops an escaped quote from ending the string; unescaped()
                    // resolves them later.
                    if (next != '"' && next != '\\' && next != 'n')
                        return fail(std::string("the escape \\") + next);
                    value += text.substr(at, 2);
                    at += 2;
                    continue;
                }
                if (c == '&') {
                    // Graphviz decodes HTML entities in strings, so a literal ampersand has to be
                    // written as one.
                    if (!startsWith("&amp;")) return fail("an '&' that is not \"&amp;\"");
                    value += "&amp;";
                    at += 5;
                    continue;
                }
                // A raw line break is a control character and is refused here too.
                const std::size_t length = characterLength(text.substr(at));
                if (length == 0) return fail("a control byte or broken UTF-8 in a string");
                value += text.substr(at, length);
                at += length;
            }
            ++at;
            return true;
        }
        if (isLetter(text[at])) {
            while (at < text.size() && (isLetter(text[at]) || isDigit(text[at])))
                value += text[at++];
            return true;
        }
        while (at < text.size() && (isDigit(text[at]) || text[at] == '.')) value += text[at++];
        // Reached by a character that starts no ID, such as "[" or "-".
        if (value.empty()) return fail("expected an ID");
        return true;
    }

    bool value(Place place, const std::string& name, Attributes& into) {
        const std::vector<Allowed>& allowed = allowedIn(place);
        const Allowed* rule = nullptr;
        for (const Allowed& a : allowed)
            if (a.name == name) rule = &a;
        if (rule == nullptr) return fail("the attribute '" + name + "' here");
        std::string v;
        bool quoted = false;
        if (!id(v, quoted)) return false;
        switch (rule->kind) {
            case Allowed::Closed:
                // Quotes make no difference to the comparison, but UTF-8 needs them: bare, id()
                // stops at the "-" and yields "UTF", which is not in the set.
                if (!rule->values.count(v)) return fail("'" + v + "' for " + name);
                break;
            case Allowed::Number:
                // A bare ID that starts with a digit holds only digits and points, so 0.35 passes
                // while .5 is refused.
                if (quoted || v.empty() || !isDigit(v[0])) return fail("a size that is no number");
                break;
            case Allowed::Text:
                if (!quoted) return fail("a text not in quotes");
                break;
        }
        // list() passes a fresh map, so there this catches repeats within one list. For graph
        // attributes it is the map of the graph or cluster itself, so a second label= anywhere in
        // it fails.
        if (into.count(name)) return fail("the attribute '" + name + "' twice in one list");
        into[name] = v;
        return true;
    }

    // " [a=b, c=d]"
    bool list(Place place, Attributes& into) {
        if (!literal(" [")) return false;
        // Collected apart from `into`, so that a repeat within this list is an error while a later
        // list for the same node may replace earlier values. If the list fails, `into` is
        // unchanged.
        Attributes seen;
        while (true) {
            std::string name;
            bool quoted = false;
            if (!id(name, quoted)) return false;
            if (quoted) return fail("a quoted attribute name");
            if (!literal("=") || !value(place, name, seen)) return false;
            if (startsWith("]")) break;
            if (!literal(", ")) return false;
        }
        ++at;
        for (const auto& [name, v] : seen) into[name] = v;
        return true;
    }

    bool node(std::string& name) {
        bool quoted = false;
        if (!id(name, quoted)) return false;
        // The quotes are not recorded, so "12" and 12 name the same node.
        if (quoted) return true;
        // A bare name is a whole number from 1 to 32767 without leading zeros. The digit and
        // length tests come first because stoi throws on text without a number and on values too
        // large for an int.
        if (name.empty() || !isDigit(name[0]) || name.find('.') != std::string::npos ||
            name.size() > 5 || std::stoi(name) < 1 || std::stoi(name) > 32767 || name[0] == '0')
            return fail("the bare node name '" + name + "'");
        return true;
    }

    void stateNode(const std::string& name, const std::string& subgraph) {
        // The first statement fixes a node's place in the order and its subgraph; a later one only
        // adds attributes.
        if (!graph.nodes.count(name)) {
            graph.nodeOrder.push_back(name);
            graph.nodeSubgraph[name] = subgraph;
        }
        graph.nodes[name];
    }

    // `subgraph` is empty at the top level. The indent is part of the grammar: two spaces there,
    // four inside a cluster.
    bool statement(const std::string& subgraph, const std::string& indent) {
        if (!literal(indent)) return false;
        // Clusters do not nest: inside one, the word falls through to node(), which refuses it as
        // a bare name.
        if (subgraph.empty() && startsWith("subgraph ")) {
            at += 9;
            std::string name;
            bool quoted = false;
            if (!id(name, quoted)) return false;
            if (name.rfind("cluster_", 0) != 0) return fail("a subgraph that is not a cluster");
            if (graph.subgraphs.count(name)) return fail("the subgraph '" + name + "' twice");
            graph.subgraphs[name];
            if (!literal(" {\n")) return false;
            // Ends on broken input as well: at the end of the text the inner statement fails on
            // its indent.
            while (!startsWith(indent + "}"))
                if (!statement(name, indent + "  ")) return false;
            return literal(indent + "}\n");
        }
        if (startsWith("node [") || startsWith("edge [")) {
            const Place place = startsWith("node") ? Place::Node : Place::Edge;
            // Both words have four letters; the space stays for list(), which expects " [".
            at += 4;
            // Defaults are checked and then dropped, so the graph shows only attributes written on
            // a node or edge itself.
            Attributes defaults;
            return list(place, defaults) && literal(";\n");
        }
        // A graph attribute: a bare name and "=".
        const std::size_t start = at;
        if (at < text.size() && isLetter(text[at])) {
            std::string name;
            bool quoted = false;
            if (!id(name, quoted)) return false;
            if (startsWith("=")) {
                ++at;
                Attributes& into = subgraph.empty() ? graph.attributes : graph.subgraphs[subgraph];
                return value(Place::Graph, name, into) && literal(";\n");
            }
            // Not an attribute, so the name is read again by node(), which reports it.
            at = start;
        }
        std::string from;
        if (!node(from)) return false;
        if (startsWith(" -> ")) {
            at += 4;
            Edge edge;
            edge.from = from;
            edge.subgraph = subgraph;
            // An edge does not state its ends; whole() looks them up once everything is read, so
            // an edge may come before its nodes.
            if (!node(edge.to)) return false;
            if (startsWith(" [") && !list(Place::Edge, edge.attributes)) return false;
            graph.edges.push_back(edge);
            return literal(";\n");
        }
        // Must come before graph.nodes[from] below, which would create the entry and make
        // stateNode() skip the order and the subgraph.
        stateNode(from, subgraph);
        if (startsWith(" [") && !list(Place::Node, graph.nodes[from])) return false;
        return literal(";\n");
    }

    bool whole() {
        if (!literal("digraph ")) return false;
        bool quoted = false;
        if (!id(graph.name, quoted) || !literal(" {\n")) return false;
        // Only a brace in the first column closes the graph, since statements begin with their
        // indent.
        while (!startsWith("}"))
            if (!statement("", "  ")) return false;
        if (!literal("}\n")) return false;
        if (at != text.size()) return fail("bytes after the graph");
        for (const Edge& edge : graph.edges)
            for (const std::string* end : {&edge.from, &edge.to})
                if (!graph.nodes.count(*end))
                    return fail("an edge to the node '" + *end + "', never stated");
        return true;
    }
};

}  // namespace

Reading readDot(std::string_view text) {
    Reader reader;
    reader.text = text;
    Reading reading;
    // `error` is empty exactly when this is true. After a failure the graph holds what was read up
    // to that point.
    reading.ok = reader.whole();
    reading.error = reader.error;
    reading.graph = std::move(reader.graph);
    return reading;
}

// Takes a value as id() keeps it and resolves it in one pass whose output is not read again, so
// "&amp;amp;" gives "&amp;". A lone backslash at the end stays.
std::string unescaped(std::string_view value) {
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size()) {
            out += value[i + 1] == 'n' ? '\n' : value[i + 1];
            ++i;
        } else if (value.substr(i, 5) == "&amp;") {
            out += '&';
            // The loop's own step makes it five, the length of "&amp;".
            i += 4;
        } else {
            out += value[i];
        }
    }
    return out;
}

}  // namespace dotcheck
