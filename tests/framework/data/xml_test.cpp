/*
 * Checks the XML handle class, which wraps a pugixml node together with shared ownership of its
 * document, from parsing and navigation through edits to saving. Handles are light views: edits
 * made through one are seen by others on the same document, and a handle keeps its document alive.
 * Failures give an invalid handle or the caller's default rather than an exception, so many cases
 * check both the neutral result and the log. Where xmllint is installed, it serves as an
 * independent judge of paths, line ends and saved files.
 */
#include "framework/data/xml.h"

#include <gtest/gtest.h>

#include <locale>

#include "log_capture.h"
#include "oracle_support.h"

namespace ostrel {
namespace {

using testing::LogCapture;
using Names = std::vector<std::string>;

TEST(XMLParse, FailuresGiveTheEmptyHandle) {
    // A text without any element, such as a lone comment, is a failure just like broken markup.
    // Each one must log exactly one warning.
    for (const char* text : {"", "   ", "<!-- only a comment -->", "<a><b></a>", "<a"}) {
        LogCapture log;
        const XML xml = XML::parse(text);
        EXPECT_FALSE(xml.isValid()) << text;
        EXPECT_FALSE(static_cast<bool>(xml));
        ASSERT_EQ(log.warnings.size(), 1u) << text;
        // rfind with position 0 can match only at the start, so this tests the prefix and leaves
        // the parser's own wording free.
        EXPECT_EQ(log.warnings[0].rfind("XML::parse failed: ", 0), 0u);
    }
    LogCapture log;
    XML::parse("");
    EXPECT_EQ(log.warnings.at(0), "XML::parse failed: No document element found");
}

TEST(XMLParse, RootAfterDeclarationAndComments) {
    const XML root = parseXML("<?xml version=\"1.0\"?>\n<!-- c --><?pi x?><root><k/></root>");
    ASSERT_TRUE(root.isValid());
    EXPECT_EQ(root.getName(), "root");
    // The document node above the root is not exposed, so walking up ends in an invalid handle.
    EXPECT_FALSE(root.getParent().isValid());
    EXPECT_EQ(root.getChild("k").getParent().getName(), "root");
}

// Text or CDATA before the element is not the root.
TEST(XMLParse, RootIsTheDocumentElement) {
    for (const char* text : {"<![CDATA[x]]><root a=\"1\"/>", "<!-- c --><![CDATA[x]]>\n<root a=\"1\"/>"}) {
        const XML root = parseXML(text);
        EXPECT_EQ(root.getName(), "root") << text;
        EXPECT_EQ(root.getInt("a"), 1) << text;
    }
}

TEST(XMLNavigate, OnlyElementsAreChildren) {
    const XML a = XML::parse("<a>x<b/>y<c/><![CDATA[z]]></a>");
    // Text and CDATA do not count and do not shift the indices: the children are b at 0 and c at
    // 1, despite the "y" between them.
    EXPECT_EQ(a.getChildCount(), 2);
    EXPECT_TRUE(a.hasChildren());
    EXPECT_EQ(a.listChildren(), (Names{"b", "c"}));
    EXPECT_EQ(a.getChildren().size(), 2u);
    // Content is the first piece of text only; "y" and "z" are not joined to it.
    EXPECT_EQ(a.getContent("default"), "x");
    EXPECT_EQ(a.getChild(1).getName(), "c");
    EXPECT_FALSE(a.getChild(2).isValid());
    EXPECT_FALSE(a.getChild(-1).isValid());
    EXPECT_FALSE(a.getChild("b").hasChildren());

    const XML list = XML::parse("<l><i n='1'/><j/><i n='2'/></l>");
    const std::vector<XML> items = list.getChildren("i");
    ASSERT_EQ(items.size(), 2u);
    // The index is into the filtered list, so items[1] is the second i and not the j between them.
    EXPECT_EQ(items[1].getInt("n", 0), 2);
}

struct PathCase {
    const char* path;
    const char* id;  // id attribute of the element found, "" for none
};

TEST(XMLNavigate, PathsAndIndices) {
    const XML a = XML::parse("<a><b id='b'><x id='x'/><y id='y'><c id='c'/></y></b><z id='z'/><b id='b2'/></a>");
    // A segment made of digits is an index among all element children, otherwise it names the
    // first child so called. "b/1/c" goes to b, to its second child y, then to c, while "2" is b2
    // because z sits at 1. Empty segments are skipped, so "b//y" equals "b/y". Signed numbers are
    // not indices, an index too large for an int finds nothing instead of wrapping, and a name
    // matches direct children only, so "c" gives none.
    const PathCase cases[] = {
        {"b/1/c", "c"}, {"b/2", ""},   {"1", "z"},          {"/b", "b"},  {"b/", "b"},    {"b//y", "y"},
        {"0/1/0", "c"}, {"2", "b2"},   {"99999999999", ""}, {"b/-1", ""}, {"+1", ""},     {"", ""},
        {"nope", ""},   {"b/0/", "x"}, {"c", ""},           {"y/c", ""},  {"b/y/c", "c"}, {"z", "z"},
    };
    for (const PathCase& c : cases) EXPECT_EQ(a.getChild(c.path).getString("id", ""), c.id) << c.path;
    // A path with no segment gives the handle itself; walking starts at the handle, not the root.
    EXPECT_EQ(a._navigatePath("//").getName(), "a");
    // An empty path given to getChild finds nothing, as in the table above, but a path through a
    // found child continues from that child.
    EXPECT_EQ(a.getChild("b").getChild("y/c").getString("id"), "c");
}

// Our navigation agrees with XPath answers (xmllint) on a fixture: each path maps to an XPath
// ("n" to the (n+1)-th element child, a name to the first child of that name).
TEST(XMLNavigate, AgreesWithXPath) {
    if (!testing::have_program("xmllint")) GTEST_SKIP() << "xmllint not available";
    const std::string text =
        "<a id='a'><b id='b1'><x id='x1'/><y id='y1'><c id='c1'/><c id='c2'/></y>t<x id='x2'/></b>"
        "<b id='b2'><c id='c3'/></b><d id='d1'><b id='b3'><y id='y2'/></b></d></a>";
    testing::TempDir dir;
    testing::write_file(dir.file("doc.xml"), text);
    const XML a = XML::parse(text);
    const Names paths = {"b", "b/1", "b/1/c", "b/1/1", "b/2", "1/0", "2/b/y", "d/0/0", "b/y/c", "x", "3", "2/0/0/0"};
    for (const std::string& path : paths) {
        // The handle under test is the root element a, so each XPath has to begin there too.
        std::string xpath = "/a";
        size_t start = 0;
        while (start <= path.size()) {
            // Without a further slash find gives npos, and min turns that into the end of the
            // path. The last segment is then taken and start moves past the size, which ends the
            // loop.
            const size_t slash = std::min(path.find('/', start), path.size());
            const std::string segment = path.substr(start, slash - start);
            start = slash + 1;
            if (segment.empty()) continue;
            const bool index = segment.find_first_not_of("0123456789") == std::string::npos;
            xpath += index ? "/*[" + std::to_string(std::stoi(segment) + 1) + "]" : "/" + segment + "[1]";
        }
        // string() of an empty node set is an empty string, which matches the "" default used for
        // a path that finds nothing.
        std::string expected =
            testing::run_command("xmllint --xpath 'string(" + xpath + "/@id)' '" + dir.file("doc.xml") + "'");
        // xmllint ends its answer with a line feed that is not part of the attribute.
        if (!expected.empty() && expected.back() == '\n') expected.pop_back();
        EXPECT_EQ(a.getChild(path).getString("id", ""), expected) << path << " " << xpath;
    }
}

TEST(XMLAttributes, ReadWithDefaults) {
    const XML empty_value = XML::parse("<a w=''/>");
    const XML none = XML::parse("<a/>");
    // A present but empty attribute is returned as it is; the default applies only when the
    // attribute is absent.
    EXPECT_EQ(empty_value.getString("w", "d"), "");
    EXPECT_EQ(none.getString("w", "d"), "d");
    EXPECT_FALSE(none.hasAttribute("w"));

    // Numbers are read from the start of the text, after leading blanks, and the rest is ignored.
    // Text that has no number gives 0 and not the default, so only the case without the attribute
    // yields 5.
    const std::pair<const char*, float> floats[] = {
        {"<a w='12px'/>", 12.0f},
        {"<a w='px'/>", 0.0f},
        {"<a/>", 5.0f},
        {"<a w=' -1.5e1'/>", -15.0f},
    };
    for (const auto& [text, value] : floats) EXPECT_EQ(XML::parse(text).getFloat("w", 5.0f), value) << text;
    // Integers accept the 0x prefix: 0x1F is 31.
    EXPECT_EQ(XML::parse("<a n='0x1F' m='7abc'/>").getInt("n", 9), 31);
    EXPECT_EQ(XML::parse("<a m='7abc'/>").getInt("m", 9), 7);
    EXPECT_EQ(XML::parse("<a/>").getInt("m", 9), 9);

    const XML many = XML::parse("<a z='1' y='2' x='3'/>");
    EXPECT_EQ(many.getAttributeCount(), 3);
    // Names come in document order, not sorted.
    EXPECT_EQ(many.listAttributes(), (Names{"z", "y", "x"}));
}

TEST(XMLAttributes, WriteAppendsAtTheEnd) {
    XML a = XML::parse("<a b='1'/>");
    // c and f are new and go to the end in the order they are set, while b exists and is rewritten
    // in its place.
    a.setInt("c", -4);
    a.setString("b", "x & y");
    a.setFloat("f", 0.1f);
    EXPECT_EQ(a.toString(), "<a b=\"x &amp; y\" c=\"-4\" f=\"0.100000001\"/>");
}

// Float text is "%.9g" in the C locale whatever the global C++ locale says.
TEST(XMLAttributes, FloatsIgnoreTheGlobalLocale) {
    // A stream or number formatter that follows the global C++ locale would use this comma and
    // give "2,5".
    struct CommaPunct : std::numpunct<char> {
        char do_decimal_point() const override { return ','; }
    };
    // The new locale takes ownership of the facet, so nothing here has to delete it.
    const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new CommaPunct));
    XML a("a");
    a.setFloat("v", 2.5f);
    a.setFloatContent(1e10f);
    const float read = a.getFloat("v", 0.0f);
    // The global locale belongs to the whole process, so it is put back before any check runs; the
    // reading above has to happen while the comma is still active.
    std::locale::global(previous);
    // 1e10 needs more than nine digits before the point, so %.9g switches to the exponent form.
    EXPECT_EQ(a.toString(), "<a v=\"2.5\">1e+10</a>");
    EXPECT_EQ(read, 2.5f);
}

TEST(XMLContent, DefaultsAndSetters) {
    // An element with no text counts as having no content, whether written as a pair of tags or as
    // one, so both give the default.
    EXPECT_EQ(XML::parse("<a></a>").getContent("d"), "d");
    EXPECT_EQ(XML::parse("<a/>").getContent("d"), "d");
    EXPECT_EQ(XML::parse("<a>7.5kg</a>").getFloatContent(1.0f), 7.5f);
    EXPECT_EQ(XML::parse("<a>42</a>").getIntContent(1), 42);
    EXPECT_EQ(XML::parse("<a/>").getIntContent(3), 3);
    EXPECT_EQ(XML::parse("<a/>").getFloatContent(3.5f), 3.5f);
    EXPECT_EQ(XML::parse("<a><![CDATA[c]]></a>").getContent(), "c");

    XML a = XML::parse("<a><b/></a>");
    a.setContent("t<");
    // With no text present yet, the new text is added after the existing children, and b is kept.
    EXPECT_EQ(a.toString(), "<a><b/>t&lt;</a>");
    a.setIntContent(5);
    // The second call replaces the first text. Had it added another, the content would still read
    // as "t<".
    EXPECT_EQ(a.getContent(), "5");
}

TEST(XMLInvalid, EveryOperationIsNeutral) {
    LogCapture log;
    // A default handle has no document. Reads return the default, an empty result or another
    // invalid handle, writes do nothing, and none of it may log, so callers can chain lookups
    // without testing each step.
    XML none;
    EXPECT_FALSE(none.isValid());
    EXPECT_FALSE(none.getParent().isValid());
    EXPECT_EQ(none.getName(), "");
    EXPECT_EQ(none.getChildCount(), 0);
    EXPECT_TRUE(none.listChildren().empty());
    EXPECT_TRUE(none.getChildren("a").empty());
    EXPECT_FALSE(none.getChild("a/b").isValid());
    EXPECT_EQ(none.getAttributeCount(), 0);
    EXPECT_FALSE(none.hasAttribute("a"));
    EXPECT_EQ(none.getString("a", "d"), "d");
    EXPECT_EQ(none.getInt("a", 4), 4);
    EXPECT_EQ(none.getFloat("a", 4.5f), 4.5f);
    EXPECT_EQ(none.getContent("d"), "d");
    EXPECT_EQ(none.getIntContent(2), 2);
    EXPECT_EQ(none.getFloatContent(2.5f), 2.5f);
    EXPECT_EQ(none.format(2), "");
    EXPECT_FALSE(none.addChild("x").isValid());
    none.setString("a", "b");
    none.setContent("c");
    none.setName("n");
    none.removeChild(XML("x"));
    EXPECT_FALSE(none.save("/tmp/never-written.xml"));
    EXPECT_TRUE(log.warnings.empty() && log.errors.empty());
}

TEST(XMLFormat, RawAndIndented) {
    const XML a = XML::parse("<a><b/></a>");
    // A negative indent gives the raw form on one line, the same as toString. Zero still breaks
    // lines but adds no leading spaces, and the indented forms write a space before the closing
    // slash.
    EXPECT_EQ(a.format(-1), "<a><b/></a>");
    EXPECT_EQ(a.toString(), "<a><b/></a>");
    EXPECT_EQ(a.format(2), "<a>\n  <b />\n</a>\n");
    EXPECT_EQ(a.format(0), "<a>\n<b />\n</a>\n");
    // Printing a child gives its own subtree, starting at the left margin.
    EXPECT_EQ(a.getChild("b").format(4), "<b />\n");
}

// A carriage return in text, written as a reference or set in code, prints so that a read gives it
// back instead of a line feed; also from a CDATA section, which cannot hold it escaped.
TEST(XMLFormat, CarriageReturnsSurviveARoundTrip) {
    testing::TempDir dir;
    struct Case {
        const char* parsed;
        const char* set;  // content set after parsing; null keeps the parsed one
        const char* content;
    };
    // The last case also puts "]]>" inside a CDATA section, where it would end the section early
    // if it were written as it stands.
    const Case cases[] = {
        {"<a>x&#13;y</a>", nullptr, "x\ry"},
        {"<a>x&#13;&#10;y</a>", nullptr, "x\r\ny"},
        {"<a/>", "p\rq", "p\rq"},
        {"<a><![CDATA[c]]></a>", "p\r]]>q", "p\r]]>q"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.parsed);
        XML a = parseXML(c.parsed);
        if (c.set) a.setContent(c.set);
        ASSERT_EQ(a.getContent(), c.content);
        for (int indent : {-1, 2}) {
            const std::string printed = a.format(indent);
            // XML readers turn a raw carriage return into a line feed, so none may appear in the
            // output. It has to be written as a character reference.
            EXPECT_EQ(printed.find('\r'), std::string::npos) << printed;
            EXPECT_EQ(parseXML(printed).getContent(), c.content) << printed;
        }
        const std::string file = dir.file("cr.xml");
        ASSERT_TRUE(a.save(file));
        // Saving goes through a file, so the same rule is checked there, and then once more with a
        // reader that does not share our parser.
        EXPECT_EQ(XML::load(file).getContent(), c.content);
        if (testing::have_program("xmllint")) {  // it ends the string with a line feed
            EXPECT_EQ(testing::run_command("xmllint --xpath 'string(/a)' '" + file + "'"),
                      c.content + std::string("\n"));
        }
    }
}

TEST(XMLEdit, AddAndCopyChildren) {
    XML root("root");
    XML child = root.addChild("child");
    child.setString("k", "v");
    EXPECT_EQ(root.toString(), "<root><child k=\"v\"/></root>");
    root.setName("renamed");
    // child was obtained before the rename and still sees it, since both handles point into one
    // document.
    EXPECT_EQ(child.getParent().getName(), "renamed");

    XML other = XML::parse("<other><deep n='1'/></other>");
    XML copy = root.addChild(other.getChild("deep"));
    other.getChild("deep").setInt("n", 2);
    // Adding an existing node makes a deep copy, so the later change to the source does not reach
    // it.
    EXPECT_EQ(copy.getInt("n", 0), 1);
    // Copying a node into its own subtree copies what was there before.
    root.getChild("child").addChild(root);
    // The inner "renamed" holds child and deep as they were before the call, and not a copy of
    // itself. Copying while the target grows would not end.
    EXPECT_EQ(root.toString(),
              "<renamed><child k=\"v\"><renamed><child k=\"v\"/><deep n=\"1\"/></renamed></child>"
              "<deep n=\"1\"/></renamed>");
    EXPECT_FALSE(root.addChild(XML()).isValid());
}

TEST(XMLEdit, HandlesOutliveTheirOrigin) {
    XML child;
    {
        const XML root = XML::parse("<a><b n='3'/></a>");
        child = root.getChild("b");
    }
    // root is gone by now, so the child's share in the document is what keeps both the node and
    // its parent readable.
    EXPECT_EQ(child.getInt("n", 0), 3);
    EXPECT_EQ(child.getParent().getName(), "a");
}

// A removed subtree stays valid for handles that still point into it (detached from the
// document), and is not written with the document.
TEST(XMLEdit, RemoveChildLeavesNoDanglingHandles) {
    testing::TempDir dir;
    XML root = XML::parse("<a><b><c n='1'/></b><d/></a>");
    XML b = root.getChild("b");
    XML c = b.getChild("c");
    root.removeChild(b);
    EXPECT_EQ(root.toString(), "<a><d/></a>");
    EXPECT_TRUE(b.isValid());
    // b is now the top of its own detached tree, yet c below it still works and both can be
    // edited.
    EXPECT_FALSE(b.getParent().isValid());
    EXPECT_EQ(c.getInt("n", 0), 1);
    c.setInt("n", 2);
    b.addChild("e");
    EXPECT_EQ(b.toString(), "<b><c n=\"2\"/><e/></b>");
    // Not a child of d: nothing happens.
    root.getChild("d").removeChild(c);
    // c lies under b, so the call on d must leave it where it was.
    EXPECT_EQ(c.getParent().getName(), "b");
    // Re-adding copies it back.
    root.addChild(b);
    // The copy is taken from the detached tree as it is now, so it includes n=2 and the e added
    // after the removal.
    EXPECT_EQ(root.toString(), "<a><d/><b><c n=\"2\"/><e/></b></a>");

    ASSERT_TRUE(root.save(dir.file("out.xml")));
    // A saved root gets an XML declaration and tab indentation, unlike format, which writes no
    // declaration.
    EXPECT_EQ(testing::read_file(dir.file("out.xml")),
              "<?xml version=\"1.0\"?>\n<a>\n\t<d />\n\t<b>\n\t\t<c n=\"2\" />\n\t\t<e />\n\t</b>\n</a>\n");
}

TEST(XMLEdit, RefusedChildKeepsTheDocument) {
    auto document = std::make_shared<pugi::xml_document>();
    // A text node cannot have children, so pugixml refuses the insertion and addChild has to pass
    // that on as an invalid handle, although the handle itself is valid.
    const pugi::xml_node text = document->append_child("a").append_child(pugi::node_pcdata);
    XML on_text(document, text);
    EXPECT_TRUE(on_text.isValid());
    EXPECT_FALSE(on_text.addChild("x").isValid());
}

TEST(XMLFiles, SaveAndLoad) {
    testing::TempDir dir;
    LogCapture log;
    saveXML(XML(), dir.file("none.xml"), 2);
    // Nothing is written for an invalid object, not even an empty file, and the warning names the
    // target path.
    EXPECT_EQ(log.warnings, (Names{"saveXML() invalid XML object, cannot save '" + dir.file("none.xml") + "'"}));
    EXPECT_FALSE(std::filesystem::exists(dir.file("none.xml")));

    const XML a = XML::parse("<a><b/></a>");
    saveXML(a.getChild("b"), dir.file("sub/b.xml"), 2);
    // The folder "sub" is created on the way, and only the subtree of b is written, without a
    // declaration.
    EXPECT_EQ(testing::read_file(dir.file("sub/b.xml")), "<b />\n");
    // The member save does not create folders as saveXML does; it reports failure through its
    // result.
    EXPECT_FALSE(a.save(dir.file("missing-folder/a.xml")));

    log.clear();
    const XML loaded = loadXML(dir.file("sub/b.xml"));
    EXPECT_EQ(loaded.getName(), "b");
    EXPECT_FALSE(loadXML(dir.file("nope.xml")).isValid());
    EXPECT_EQ(log.warnings, (Names{"XML::load failed for '" + dir.file("nope.xml") + "': File was not found"}));
    // Two messages are expected for one missing file: XML::load warns with the parser's reason,
    // and loadXML, which calls it, adds an error.
    EXPECT_EQ(log.errors, (Names{"loadXML() failed for '" + dir.file("nope.xml") + "'"}));
}

// Saved documents are well-formed and canonically equal to the fixture they were read from.
TEST(XMLFiles, SavedFixturesMatchCanonically) {
    if (!testing::have_program("xmllint")) GTEST_SKIP() << "xmllint not available";
    testing::TempDir dir;
    const std::string fixtures = testing::test_data_dir() + "/fixtures/xml/";
    auto canonical = [](const std::string& path) {
        // Saving re-indents the file, so blank text is dropped first; canonical form then evens
        // out differences such as attribute order, quotes and the short form of empty elements.
        return testing::run_command("xmllint --noblanks '" + path + "' | xmllint --c14n -");
    };
    for (const char* name : {"shapes.svg", "mixed.xml", "namespaces.xml"}) {
        const XML xml = XML::load(fixtures + name);
        ASSERT_TRUE(xml.isValid()) << name;
        const std::string out = dir.file(name);
        ASSERT_TRUE(xml.save(out));
        // Starting from -1 makes the check below fail if no exit status is stored.
        int status = -1;
        testing::run_command("xmllint --noout '" + out + "' 2>&1", &status);
        EXPECT_EQ(status, 0) << name;
        EXPECT_EQ(canonical(out), canonical(fixtures + name)) << name;
        // If xmllint failed on both files, two empty strings would compare equal, so the output
        // must also hold something.
        EXPECT_FALSE(canonical(out).empty());
    }
}

}  // namespace
}  // namespace ostrel
