// The strict reader of the map's DOT: a cursor over the text, one function per rule of the
// grammar in the header.
#include "tests/unit/dot_checker.h"

#include <algorithm>
#include <set>

namespace dotcheck {

namespace {

// Reads DOT text with one forward cursor and checks the picture's legend against what it draws.
// readDot runs Reader::whole, which takes statements one by one and files nodes, edges and
// attributes in a Graph; Place selects the table of attribute names that applies. An HTML-like
// label goes through readHtml into a tree of elements, and statement keeps a node's tree in
// graph.labels. From there legendOf turns the tree of the node "legend" into rows of words and
// looks, which unexplained compares with the attributes of a node or an edge. In both readers a
// refusal returns false up through the callers, and the first message recorded is the one kept.
enum class Place { Graph, Node, Edge };

const std::set<std::string, std::less<>> Shapes = {"box", "plain"};
const std::set<std::string, std::less<>> Styles = {"filled", "dashed", "dotted"};
const std::set<std::string, std::less<>> Colours = {"red",    "blue",     "purple",       "white",
                                                    "gray50", "orange",   "lightskyblue", "plum",
                                                    "khaki",  "palegreen"};

// The names allowed in each place, with a closed set of values where there is one, or any
// number, or any text (in quotes), or a text or an HTML-like label.
struct Allowed {
    std::string_view name;
    // Null for the kinds other than Closed. Reader::value dereferences it for Closed without a
    // test, so a Closed entry must name a set.
    const std::set<std::string, std::less<>>* values;
    enum Kind { Closed, Number, Text, Label } kind;
};

const std::set<std::string, std::less<>> UTF8 = {"UTF-8"};
const std::set<std::string, std::less<>> Sfdp = {"sfdp"};
const std::set<std::string, std::less<>> Prism10 = {"prism10"};
const std::set<std::string, std::less<>> EdgesFirst = {"edgesfirst"};
const std::set<std::string, std::less<>> Separation = {"+8"};
const std::set<std::string, std::less<>> Booleans = {"true", "false"};
const std::set<std::string, std::less<>> Two = {"2"};
const std::set<std::string, std::less<>> NoDirection = {"none"};

// The table holds the addresses of the sets, which are constants although the sets themselves are
// filled at run time; that is what lets it be constexpr.
constexpr Allowed GraphNames[] = {
    {"charset", &UTF8, Allowed::Closed},           {"layout", &Sfdp, Allowed::Closed},
    {"overlap", &Prism10, Allowed::Closed},        {"sep", &Separation, Allowed::Closed},
    {"outputorder", &EdgesFirst, Allowed::Closed}, {"label", nullptr, Allowed::Text},
};
constexpr Allowed NodeNames[] = {
    {"shape", &Shapes, Allowed::Closed},      {"style", &Styles, Allowed::Closed},
    {"fillcolor", &Colours, Allowed::Closed}, {"fontcolor", &Colours, Allowed::Closed},
    {"color", &Colours, Allowed::Closed},     {"penwidth", nullptr, Allowed::Number},
    {"peripheries", &Two, Allowed::Closed},   {"tooltip", nullptr, Allowed::Text},
    {"label", nullptr, Allowed::Label},       {"fixedsize", &Booleans, Allowed::Closed},
    {"width", nullptr, Allowed::Number},      {"height", nullptr, Allowed::Number},
    {"fontsize", nullptr, Allowed::Number},
};
constexpr Allowed EdgeNames[] = {
    {"dir", &NoDirection, Allowed::Closed},
    {"color", &Colours, Allowed::Closed},
    {"penwidth", nullptr, Allowed::Number},
    {"arrowsize", nullptr, Allowed::Number},
};

// Gives null for a name that has no business in that place, which Reader::value turns into an
// error: "shape" is found for Node but not for Edge.
const Allowed* allowedIn(Place place, std::string_view name) {
    // Generic because the three tables are arrays of different lengths, hence of different types.
    // The return type is spelled out since &a and nullptr would not deduce to the same one.
    const auto find = [name](const auto& names) -> const Allowed* {
        for (const Allowed& a : names)
            if (a.name == name) return &a;
        return nullptr;
    };
    return place == Place::Graph  ? find(GraphNames)
           : place == Place::Node ? find(NodeNames)
                                  : find(EdgeNames);
}

// Plain ASCII ranges, so the locale has no say. The underscore counts as a letter, which lets it
// begin a bare ID.
bool isLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// The length of a well-formed UTF-8 character at the start of `s` that is not a control
// character (C0, DEL, C1), or 0.
std::size_t characterLength(std::string_view s) {
    // `s` must not be empty; the callers test the cursor against the end first. The cast matters
    // where char is signed, as a byte such as 0xC3 would otherwise be negative and pass the
    // comparison with 0x20 wrongly.
    const auto b0 = static_cast<unsigned char>(s[0]);
    if (b0 < 0x20 || b0 == 0x7F) return 0;
    if (b0 < 0x80) return 1;
    std::size_t length = 0;
    char32_t cp = 0;
    // The high bits of the lead byte give the length, the rest the first bits of the code point.
    // For C3 A9 the length is 2 and cp starts at 3; the loop below makes it (3 << 6) | 0x29 =
    // 0xE9.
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
    // Indexed by length, the least code point that needs that many bytes; entries 0 and 1 are
    // fillers. It refuses overlong forms: C0 80 decodes to 0, which is below 0x80. The same test
    // drops surrogates and what lies above 0x10FFFF.
    static const char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < smallest[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    if (cp >= 0x80 && cp < 0xA0) return 0;
    return length;
}

// The line of `at` in `text`, for an error.
std::string where(std::string_view text, std::size_t at) {
    const std::size_t end = std::min(at, text.size());
    return "line " + std::to_string(1 + std::count(text.begin(), text.begin() + end, '\n'));
}

// ---- HTML-like labels ----

struct HtmlTag {
    std::string_view name;
    std::set<std::string, std::less<>> attributes;
    bool empty = false;  // written <NAME .../>
};

// Built at the first call and kept, so the iterators that element takes from separate calls belong
// to the same vector.
const std::vector<HtmlTag>& htmlTags() {
    static const std::vector<HtmlTag> tags = {
        {"TABLE", {"BORDER", "CELLBORDER", "CELLSPACING", "CELLPADDING", "BGCOLOR", "COLOR"}},
        {"TR", {}},
        {"TD",
         {"COLSPAN", "ALIGN", "BORDER", "COLOR", "STYLE", "BGCOLOR", "CELLPADDING", "FIXEDSIZE",
          "WIDTH", "HEIGHT"}},
        {"FONT", {"COLOR", "POINT-SIZE"}},
        {"B", {}},
        {"BR", {"ALIGN"}, true},
    };
    return tags;
}

// content and element call each other, one level of recursion for each level of nesting, and share
// the cursor `at`. The text is the label without its outer brackets, so byte 0 in an error is the
// one after the first '<'.
struct HtmlReader {
    std::string_view text;
    std::size_t at = 0;
    std::string error;

    bool fail(const std::string& what) {
        // The first message stays, as it names the place where the reading really stopped. The
        // result is false so that callers can return the call itself.
        if (error.empty())
            error = "in an HTML-like label at byte " + std::to_string(at) + ": " + what;
        return false;
    }
    bool startsWith(std::string_view s) const { return text.substr(at, s.size()) == s; }

    // The children of `parent` up to its closing tag (or the end, for the root).
    bool content(HtmlElement& parent) {
        // Reads pieces until the closing tag of `parent`. Text inside a child goes to the child's
        // own text and not to the parent's, save for the line end that a BR adds.
        while (at < text.size()) {
            if (startsWith("</")) {
                if (parent.tag.empty()) return fail("a closing tag without its opening one");
                // The '>' is compared separately so that a longer name does not match: inside B,
                // "</BR>" agrees on "B" but is followed by 'R'. The second substr runs only after
                // the first matched, which keeps its start within the text.
                if (text.substr(at + 2, parent.tag.size()) != parent.tag ||
                    text.substr(at + 2 + parent.tag.size(), 1) != ">")
                    return fail("expected </" + parent.tag + ">");
                // The 3 stands for "</" and ">": "</TD>" takes 2 + 3 = 5 bytes.
                at += parent.tag.size() + 3;
                return true;
            }
            if (text[at] == '<') {
                HtmlElement child;
                if (!element(child)) return false;
                if (child.tag == "BR") parent.text += '\n';
                parent.children.push_back(std::move(child));
                continue;
            }
            // A raw line end is layout of the source and adds nothing to the text; a line end in
            // `text` comes from a BR.
            if (text[at] == '\n') {
                ++at;
                continue;
            }
            if (text[at] == '>' || text[at] == '&') return fail("a bare '>' or '&'");
            // A run of plain ASCII at once.
            std::size_t run = at;
            // Bytes above 0x7F end the run whether char is signed (they are negative, below ' ')
            // or not (they fail the second test). They go on to characterLength.
            while (run < text.size() && text[run] >= ' ' && text[run] < 0x7F && text[run] != '<' &&
                   text[run] != '>' && text[run] != '&')
                ++run;
            if (run > at) {
                parent.text.append(text.substr(at, run - at));
                at = run;
                continue;
            }
            const std::size_t length = characterLength(text.substr(at));
            if (length == 0) return fail("a control byte or broken UTF-8");
            parent.text += text.substr(at, length);
            at += length;
        }
        // Running out of text is right for the root alone, which is known by its empty tag.
        if (!parent.tag.empty()) return fail("<" + parent.tag + "> is not closed");
        return true;
    }

    // Entered with the cursor on '<'. Leaves it after "/>" for an empty tag, or after the closing
    // tag that content consumes.
    bool element(HtmlElement& e) {
        ++at;  // '<'
        std::size_t end = at;
        while (end < text.size() && (isLetter(text[end]) || isDigit(text[end]))) ++end;
        e.tag = std::string(text.substr(at, end - at));
        // Names are compared as written, so a lower-case "table" is refused.
        const auto tag = std::find_if(htmlTags().begin(), htmlTags().end(),
                                      [&](const HtmlTag& t) { return t.name == e.tag; });
        if (tag == htmlTags().end()) return fail("the tag <" + e.tag + ">");
        at = end;
        // Exactly one space goes before an attribute. A space before the closing bracket is
        // refused too, since an empty name is then looked up among the tag's attributes.
        while (startsWith(" ")) {
            ++at;
            end = at;
            while (end < text.size() && (isLetter(text[end]) || text[end] == '-')) ++end;
            const std::string name(text.substr(at, end - at));
            if (!tag->attributes.count(name)) return fail("the attribute " + name + " of " + e.tag);
            // attributeOf gives "" for an absent attribute, so this finds duplicates only because
            // empty values are refused below. Admitting them would let a name be repeated.
            if (!attributeOf(e, name).empty()) return fail("the attribute " + name + " twice");
            at = end;
            if (!startsWith("=\"")) return fail("expected =\" after " + name);
            at += 2;
            end = text.find('"', at);
            if (end == std::string_view::npos) return fail("an attribute without its quote");
            const std::string_view value = text.substr(at, end - at);
            if (value.empty() || value.find_first_of("<>&\n") != std::string_view::npos)
                return fail("the value of " + name);
            e.attributes.emplace_back(name, value);
            at = end + 1;
        }
        // The form of the ending is fixed by the tag: BR must end in "/>", and the others must
        // not, so "<TD/>" fails at the next test.
        if (tag->empty) {
            if (!startsWith("/>")) return fail("expected /> after " + e.tag);
            at += 2;
            return true;
        }
        if (!startsWith(">")) return fail("expected > after " + e.tag);
        ++at;
        return content(e);
    }
};

// ---- DOT ----

enum class IdKind { Bare, Quoted, Html };

struct Reader {
    std::string_view text;
    std::size_t at = 0;
    std::string error;
    Graph graph;
    // Set by html and collected by statement, which must clear it before it reads a node's list.
    HtmlElement lastHtml;  // the last HTML-like label read

    bool fail(const std::string& what) {
        if (error.empty()) error = where(text, at) + ": " + what;
        return false;
    }
    // Moves the cursor only on a match, so a failure is reported at the line where the expected
    // text should have begun.
    bool literal(std::string_view expected) {
        if (text.substr(at, expected.size()) != expected)
            return fail("expected '" + std::string(expected) + "'");
        at += expected.size();
        return true;
    }
    bool startsWith(std::string_view s) const { return text.substr(at, s.size()) == s; }

    // Entered on the opening quote. The value keeps its escapes and "&amp;" as written; unescaped
    // undoes them later.
    bool quoted(std::string& value) {
        ++at;
        while (true) {
            // A run of plain ASCII at once.
            std::size_t run = at;
            while (run < text.size() && text[run] >= ' ' && text[run] < 0x7F && text[run] != '"' &&
                   text[run] != '\\' && text[run] != '&')
                ++run;
            value.append(text.substr(at, run - at));
            at = run;
            if (at >= text.size()) return fail("a string without its closing quote");
            const char c = text[at];
            if (c == '"') break;
            if (c == '\\') {
                // Four backslashes are tried as a unit, so exactly two before the closing quote
                // are refused instead of being read as an escape and an end. Escapes such as \l or
                // \t have length 0 and are refused as well.
                const std::size_t length = startsWith("\\\\\\\\")                    ? 4
                                           : startsWith("\\n") || startsWith("\\\"") ? 2
                                                                                     : 0;
                if (length == 0)
                    return fail("a backslash that begins no \\n, \\\" or four backslashes");
                value.append(text.substr(at, length));
                at += length;
                continue;
            }
            if (c == '&') {
                if (!startsWith("&amp;")) return fail("an '&' that is not \"&amp;\"");
                value += "&amp;";
                at += 5;
                continue;
            }
            const std::size_t length = characterLength(text.substr(at));
            // A raw line end or tab inside the quotes ends up here, since characterLength gives 0
            // for control characters.
            if (length == 0) return fail("a control byte or broken UTF-8 in a string");
            value.append(text.substr(at, length));
            at += length;
        }
        ++at;
        return true;
    }

    // An HTML-like label: kept with its angle brackets, read by readHtml.
    bool html(std::string& value) {
        // Finds the bracket that closes the label by counting. In "<<B>x</B>>" the depth goes 1,
        // 2, 1, 2, 1, 0 and the scan stops at the last '>'. The caller has seen a '<' at the
        // start, so the depth is at least 1 before a '>' is met.
        int depth = 0;
        const std::size_t start = at;
        for (; at < text.size(); ++at) {
            if (text[at] == '<') ++depth;
            if (text[at] == '>' && --depth == 0) break;
        }
        if (at >= text.size()) return fail("an HTML-like label without its closing '>'");
        ++at;
        value = std::string(text.substr(start, at - start));
        HtmlReading reading = readHtml(value);
        // The cursor is already past the label, so the line in the message is the one where the
        // label ends; the byte within the label comes from the inner message.
        if (!reading.ok) return fail(reading.error);
        lastHtml = std::move(reading.root);
        return true;
    }

    // An ID: its text as written, quotes removed.
    bool id(std::string& value, IdKind& kind) {
        value.clear();
        kind = IdKind::Bare;
        if (at >= text.size()) return fail("expected an ID, found the end");
        if (text[at] == '"') {
            kind = IdKind::Quoted;
            return quoted(value);
        }
        if (text[at] == '<') {
            kind = IdKind::Html;
            return html(value);
        }
        // The first character decides between a name and a run of digits and dots. Another
        // character, such as '-', leaves the value empty, which is refused; callers may therefore
        // read the first character of a bare value.
        const std::size_t start = at;
        if (isLetter(text[at])) {
            while (at < text.size() && (isLetter(text[at]) || isDigit(text[at]))) ++at;
        } else {
            while (at < text.size() && (isDigit(text[at]) || text[at] == '.')) ++at;
        }
        value = std::string(text.substr(start, at - start));
        if (value.empty()) return fail("expected an ID");
        return true;
    }

    bool value(Place place, const std::string& name, Attributes& into) {
        const Allowed* rule = allowedIn(place, name);
        if (rule == nullptr) return fail("the attribute '" + name + "' here");
        std::string v;
        IdKind kind = IdKind::Bare;
        if (!id(v, kind)) return false;
        switch (rule->kind) {
            case Allowed::Closed:
                // Quoted and bare spellings are equal here. "+8" and "UTF-8" have to be quoted, as
                // id takes neither '+' nor '-' in a bare value.
                if (kind == IdKind::Html || !rule->values->count(v))
                    return fail("'" + v + "' for " + name);
                break;
            case Allowed::Number:
                // The first character must be a digit: 0.5 passes, while .5 and "0.5" in quotes do
                // not.
                if (kind != IdKind::Bare || !isDigit(v[0])) return fail("a size that is no number");
                break;
            case Allowed::Text:
                if (kind != IdKind::Quoted) return fail("a text not in quotes");
                break;
            case Allowed::Label:
                if (kind == IdKind::Bare) return fail("a label neither quoted nor HTML-like");
                break;
        }
        // A name already there from an earlier statement is replaced; a repetition within one list
        // was caught by list before this call.
        into.insert_or_assign(name, std::move(v));
        return true;
    }

    // " [a=b, c=d]": each name once in a list; a later list of the same node overrides.
    bool list(Place place, Attributes& into) {
        if (!literal(" [")) return false;
        // Kept apart from `into`, which may hold names from an earlier statement of the same node.
        // Those may be given again, but not twice in this list.
        std::vector<std::string> seen;
        while (true) {
            std::string name;
            IdKind kind = IdKind::Bare;
            if (!id(name, kind)) return false;
            if (kind != IdKind::Bare) return fail("a quoted attribute name");
            if (std::find(seen.begin(), seen.end(), name) != seen.end())
                return fail("the attribute '" + name + "' twice in one list");
            if (!literal("=") || !value(place, name, into)) return false;
            seen.push_back(std::move(name));
            if (startsWith("]")) break;
            if (!literal(", ")) return false;
        }
        ++at;
        return true;
    }

    bool node(std::string& name) {
        IdKind kind = IdKind::Bare;
        if (!id(name, kind)) return false;
        if (kind == IdKind::Quoted) return true;
        // The order of the tests matters: the length is limited to five digits before std::stoi,
        // which would throw on a number too large for int. 100000 fails on its length, 40000 on
        // its value, and 007 on its leading zero.
        if (kind == IdKind::Html || !isDigit(name[0]) || name[0] == '0' ||
            name.find('.') != std::string::npos || name.size() > 5 || std::stoi(name) > 32767)
            return fail("the bare node name '" + name + "'");
        return true;
    }

    bool statement() {
        if (!literal("  ")) return false;
        if (startsWith("node [") || startsWith("edge [")) {
            const Place place = startsWith("node") ? Place::Node : Place::Edge;
            // Leaves the cursor on the space before '[', where list expects to begin.
            at += 4;
            // The defaults are checked like other attributes and then dropped, so the attributes
            // of a node in the graph do not include them.
            Attributes defaults;
            return list(place, defaults) && literal(";\n");
        }
        // A graph attribute: a bare name and "=".
        const std::size_t start = at;
        if (at < text.size() && isLetter(text[at])) {
            std::string name;
            IdKind kind = IdKind::Bare;
            if (!id(name, kind)) return false;
            if (startsWith("=")) {
                ++at;
                return value(Place::Graph, name, graph.attributes) && literal(";\n");
            }
            // The name was no attribute, so the cursor goes back and node reads it again, refusing
            // it as a bare node name.
            at = start;
        }
        std::string from;
        if (!node(from)) return false;
        if (startsWith(" -> ")) {
            at += 4;
            Edge edge;
            edge.from = std::move(from);
            if (!node(edge.to)) return false;
            if (startsWith(" [") && !list(Place::Edge, edge.attributes)) return false;
            // The ends are not looked up yet, since a node may be stated after the edges that use
            // it; whole does that at the end. Two edges between the same nodes are both kept.
            graph.edges.push_back(std::move(edge));
            return literal(";\n");
        }
        // try_emplace leaves the attributes of a node stated before as they are, so this list adds
        // to them, and the node enters nodeOrder once.
        const auto [node, added] = graph.nodes.try_emplace(from);
        if (added) graph.nodeOrder.push_back(from);
        // Without this, a node with no HTML-like label would take the tree left by an earlier one,
        // or by a "node [...]" default.
        lastHtml = {};
        if (startsWith(" [") && !list(Place::Node, node->second)) return false;
        // A label of bare text has no child elements and leaves no entry in graph.labels.
        if (!lastHtml.children.empty()) graph.labels[from] = std::move(lastHtml);
        return literal(";\n");
    }

    bool whole() {
        if (!literal("digraph ")) return false;
        IdKind kind = IdKind::Bare;
        if (!id(graph.name, kind) || !literal(" {\n")) return false;
        // Statements begin with two spaces, so a '}' at this point can only be the end of the
        // graph. A graph with no statements passes.
        while (!startsWith("}"))
            if (!statement()) return false;
        if (!literal("}\n")) return false;
        if (at != text.size()) return fail("bytes after the graph");
        // Needs the full set of nodes, so it comes after the last statement. The cursor is at the
        // end by now, so the message identifies the node by name and its line number tells nothing
        // about the edge.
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
    reading.ok = reader.whole();
    reading.error = reader.error;
    // Moved out after a refusal too: the graph then holds what was read up to that point, so look
    // at `ok` first.
    reading.graph = std::move(reader.graph);
    return reading;
}

std::string unescaped(std::string_view value) {
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        // Must come before the test for a single backslash, which would take the four as two pairs
        // and give two backslashes. The 3 added here and the loop's own step make up the four.
        if (value.substr(i, 4) == "\\\\\\\\") {
            out += '\\';
            i += 3;
        } else if (value[i] == '\\' && i + 1 < value.size()) {
            out += value[i + 1] == 'n' ? '\n' : value[i + 1];
            ++i;
        } else if (value.substr(i, 5) == "&amp;") {
            out += '&';
            i += 4;
        } else {
            out += value[i];
        }
    }
    return out;
}

// The view points into the element, so it must not outlive it. An attribute that is absent and one
// that is empty look the same.
std::string_view attributeOf(const HtmlElement& element, std::string_view name) {
    for (const auto& [n, value] : element.attributes)
        if (n == name) return value;
    return {};
}

HtmlReading readHtml(std::string_view label) {
    HtmlReading reading;
    // The length test stops a lone '<' or '>' from having its length reduced below zero, and "<>"
    // reads as an empty root.
    if (label.size() < 2 || label.front() != '<' || label.back() != '>') {
        reading.error = "an HTML-like label not between '<' and '>'";
        return reading;
    }
    HtmlReader reader;
    reader.text = label.substr(1, label.size() - 2);
    reading.ok = reader.content(reading.root);
    reading.error = reader.error;
    return reading;
}

namespace {

// Works from `shown`, the cell that carries the look: the sample cell itself, or the one cell of a
// table nested in it.
Attributes sampleLook(const HtmlElement& cell, bool& loop, std::string& error) {
    Attributes look;
    const HtmlElement* shown = &cell;
    if (!cell.children.empty() && cell.children[0].tag == "TABLE") {
        look["peripheries"] = "2";
        const HtmlElement& table = cell.children[0];
        if (table.children.size() != 1 || table.children[0].children.size() != 1) {
            error = "a second outline that is not one cell";
            return look;
        }
        shown = &table.children[0].children[0];
        // Both outlines of a node share one penwidth, so the table and its cell must state the
        // same BORDER. The look is still filled in; the caller stops on the error.
        if (attributeOf(table, "BORDER").empty() ||
            attributeOf(table, "BORDER") != attributeOf(*shown, "BORDER"))
            error = "two outlines of different widths";
    }
    // Captures the pointer by value, so it has to come after `shown` is switched to the inner
    // cell.
    const auto take = [shown](const char* name) { return std::string(attributeOf(*shown, name)); };
    if (!take("BORDER").empty() && take("BORDER") != "1") look["penwidth"] = take("BORDER");
    if (!take("COLOR").empty()) look["color"] = take("COLOR");
    if (!take("STYLE").empty()) look["style"] = take("STYLE");
    // Comes after STYLE so that a fill wins: a cell with both STYLE and BGCOLOR gives
    // style=filled.
    if (!take("BGCOLOR").empty()) {
        look["style"] = "filled";
        look["fillcolor"] = take("BGCOLOR");
    }
    // Tells the two sorts of sample apart: a cell without FIXEDSIZE is a path's, and its FONT
    // colour is then the path's "color" instead of a node's "fontcolor".
    const bool path = take("FIXEDSIZE").empty();
    for (const HtmlElement& font : shown->children) {
        if (font.tag != "FONT") continue;
        if (!attributeOf(font, "COLOR").empty())
            look[path ? "color" : "fontcolor"] = attributeOf(font, "COLOR");
        if (path && font.text == "\u2014") look["dir"] = "none";
        // Assigned for each FONT in turn, so the last one decides. Without a FONT the caller's
        // value stays.
        loop = font.text == "\u21bb";
    }
    return look;
}

std::string wordsOf(std::string text) {
    // A BR at the end would leave a trailing space, which the loop below removes: "a\nb\n" becomes
    // "a b".
    std::replace(text.begin(), text.end(), '\n', ' ');
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

}  // namespace

Legend legendOf(const Graph& graph) {
    Legend legend;
    const auto label = graph.labels.find("legend");
    if (label == graph.labels.end()) {
        legend.error = "no legend";
        return legend;
    }
    const HtmlElement& root = label->second;
    if (root.children.size() != 1 || root.children[0].tag != "TABLE" ||
        attributeOf(root.children[0], "BORDER").empty() ||
        attributeOf(root.children[0], "BORDER") == "0") {
        legend.error = "a legend that is not one framed table";
        return legend;
    }
    for (const HtmlElement& row : root.children[0].children) {
        // Samples and their words, two by two; the heading and the empty places span two
        // columns.
        std::vector<const HtmlElement*> cells;
        for (const HtmlElement& cell : row.children)
            if (attributeOf(cell, "COLSPAN").empty()) cells.push_back(&cell);
        // The loop below reads cells[k + 1], which needs an even number.
        if (cells.size() % 2 != 0) {
            legend.error = "a sample without its words";
            return legend;
        }
        for (std::size_t k = 0; k < cells.size(); k += 2) {
            LegendRow r;
            r.words = wordsOf(cells[k + 1]->text);
            r.look = sampleLook(*cells[k], r.loop, legend.error);
            if (r.words.empty()) legend.error = "a sample without words";
            // Stops at the first faulty pair before its row is added. The rows before it remain,
            // but `ok` stays false.
            if (!legend.error.empty()) return legend;
            legend.rows.push_back(std::move(r));
        }
    }
    legend.ok = true;
    return legend;
}

namespace {
// What says what a node is or where it goes, not how it looks.
bool notALook(std::string_view name) {
    return name == "tooltip" || name == "label" || name == "fixedsize";
}
}  // namespace

Attributes lookOf(Attributes attributes) {
    std::erase_if(attributes, [](const auto& pair) { return notALook(pair.first); });
    return attributes;
}

// Different attributes may be explained by different rows. Attributes come in the order of their
// names, so the one returned is the first by name.
std::string unexplained(const Legend& legend, const Attributes& attributes) {
    const auto holds = [&attributes](const std::pair<const std::string, std::string>& pair) {
        const auto found = attributes.find(pair.first);
        return found != attributes.end() && found->second == pair.second;
    };
    for (const auto& pair : attributes) {
        if (notALook(pair.first)) continue;
        const bool explained =
            std::any_of(legend.rows.begin(), legend.rows.end(), [&](const LegendRow& row) {
                // The row must hold this pair and also have nothing that the node or edge lacks. A
                // row with color=red and penwidth=2 explains neither attribute of a node that has
                // color=red and penwidth=3.
                const auto found = row.look.find(pair.first);
                return found != row.look.end() && found->second == pair.second &&
                       std::all_of(row.look.begin(), row.look.end(), holds);
            });
        if (!explained) return pair.first + "=" + pair.second;
    }
    return "";
}

}  // namespace dotcheck
