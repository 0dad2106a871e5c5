/*
 * Drives an XML document manager through building, parsing, navigating, editing, saving and
 * releasing documents. Most tests share a fixture that owns one manager and diverts the debugging
 * output into a list, which separates two kinds of failure: a failed argument check writes a
 * diagnostic, while an ordinary refusal only returns a failure. Content goes in through the Create
 * and Add calls, from markup or from a file, and is usually compared as the exact markup that
 * comes back. A document has to exist before anything is built in it, and a root before elements
 * can hang under it. Several tests also use trees 100000 levels deep to show that depth costs no
 * call stack.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "TempFolder.h"
#include "cebridge/xml/XMLMgr.h"
#include "common/DebugOutput.h"
#include "common/Utf.h"

namespace {

using common::E_FAIL;
using common::S_OK;

// Gives the exact text a failed check must write. For example, diagnostic(153, "lpcstrXMLFileName
// != 0") yields a header naming .\xml\XMLMgr(153) and then the condition on its own line, so both
// the number and the wording are part of what is compared.
std::string diagnostic(int line, const char* condition) {
    return "\r\n*** ASSERTION FAILED in .\\xml\\XMLMgr(" + std::to_string(line) + "):\r\n" +
           condition + "\r\n";
}

// Binary mode keeps the bytes as they are on disk, so comparisons are exact. A file that cannot be
// opened reads as an empty string, which is why callers compare against content that is not empty.
std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A manager whose diagnostics are captured, one entry per write to the debugging output.
class XMLMgrTest : public ::testing::Test {
protected:
    // The sink captures this fixture, so it must not stay installed beyond the fixture's life; the
    // sink it displaces is kept for TearDown to put back.
    void SetUp() override {
        previousSink_ = common::setDebugSink(
            [this](std::string_view text) { diagnostics_.emplace_back(text); });
    }
    // Runs before the members are destroyed, so nothing written later, for instance while the
    // manager is destroyed, can reach the captured list through the sink.
    void TearDown() override { common::setDebugSink(std::move(previousSink_)); }

    // A document "<r><c>text</c></r>" after a version instruction.
    void buildSmallDocument() {
        // A failed ASSERT in a helper leaves only the helper. The calling test would go on with a
        // half-built document, so look at the first reported failure.
        ASSERT_EQ(xml_.CreateDocument(), S_OK);
        ASSERT_EQ(xml_.AddVersionInstruction(), S_OK);
        ASSERT_EQ(xml_.CreateRoot(u"r", nullptr), S_OK);
        // The final true places the element under the given parent; with false it would be created
        // but stay free-standing. Either way it becomes the manager's last element.
        ASSERT_EQ(xml_.AddElement(u"c", u"text", xml_.GetRoot(), true), S_OK);
    }

    // Covers the root and what is below it; instructions and comments beside the root show up only
    // when the document node itself is serialised.
    std::u16string rootXml() const { return xml_.GetXml(xml_.GetRoot()); }

    // Tests of ordinary refusals expect this to stay empty, and tests of failed checks expect
    // exactly one entry per call.
    std::vector<std::string> diagnostics_;
    common::DebugSink previousSink_;
    CXMLMgr xml_;
};

TEST_F(XMLMgrTest, OidListSerialisesAsRootMarkupAlone) {
    ASSERT_EQ(xml_.CreateDocument(), S_OK);
    ASSERT_EQ(xml_.AddVersionInstruction(), S_OK);
    ASSERT_EQ(xml_.CreateRoot(u"root", nullptr), S_OK);
    EXPECT_EQ(xml_.AddElement(u"Oid", u"1", xml_.GetRoot(), true), S_OK);
    EXPECT_EQ(xml_.AddElement(u"Oid", u"2", xml_.GetRoot(), true), S_OK);

    // Children with the same name stay separate and in the order they were added.
    EXPECT_EQ(rootXml(), u"<root><Oid>1</Oid><Oid>2</Oid></root>");
    // The instruction stays in the document, as its first node, and never in the root.
    EXPECT_EQ(xml_.GetXml(xml_.GetDocument()),
              u"<?xml version='1.0'?><root><Oid>1</Oid><Oid>2</Oid></root>");
    XMLNode first = xml_.GetFirstChild(xml_.GetDocument());
    EXPECT_EQ(xml_.GetNodeName(first), u"xml");
    // Handles compare by the node they refer to, so this shows that the root itself, not merely an
    // equal element, follows the instruction.
    EXPECT_EQ(xml_.GetNextSibling(first), xml_.GetRoot());
    EXPECT_TRUE(diagnostics_.empty());
}

TEST_F(XMLMgrTest, CompositeValueHangsItsPartsUnderTheElementFetchedFirst) {
    ASSERT_EQ(xml_.CreateDocument(), S_OK);
    ASSERT_EQ(xml_.CreateRoot(u"task", nullptr), S_OK);
    ASSERT_EQ(xml_.AddElement(u"DueDate", nullptr, xml_.GetRoot(), true), S_OK);
    // The handle has to be taken now: each AddElement in the loop makes the new part the last
    // element, so asking again there would nest month under year, day under month and so on.
    XMLNode date = xml_.GetLastElement();
    const std::pair<const char16_t*, const char16_t*> parts[] = {
        {u"year", u"2009"}, {u"month", u"3"},   {u"day", u"5"},
        {u"hour", u"14"},   {u"minute", u"30"}, {u"second", u"7"},
    };
    for (const auto& [name, value] : parts) {
        ASSERT_EQ(xml_.AddElement(name, value, date, true), S_OK);
    }
    EXPECT_EQ(rootXml(),
              u"<task><DueDate><year>2009</year><month>3</month><day>5</day><hour>14</hour>"
              u"<minute>30</minute><second>7</second></DueDate></task>");
    EXPECT_EQ(xml_.GetNodeName(xml_.GetLastElement()), u"second");
    // A composite element's text is its parts' texts run together.
    EXPECT_EQ(xml_.GetNodeText(date), u"20093514307");
    // The parts "2009", "3", "5", "14", "30" and "7" join without separators or padding into
    // "20093514307". The root gives the same text because DueDate is its only child.
    EXPECT_EQ(xml_.GetElementText(xml_.GetRoot()), u"20093514307");
}

TEST_F(XMLMgrTest, EmptyTextAndNoTextBothGiveAnEmptyElement) {
    ASSERT_EQ(xml_.CreateDocument(), S_OK);
    ASSERT_EQ(xml_.CreateRoot(u"r", u""), S_OK);
    ASSERT_EQ(xml_.AddElement(u"Notes", u"", xml_.GetRoot(), true), S_OK);
    // Empty text creates no text node at all, so the element has no first child and is written as
    // <Notes/>, just as with a null text.
    EXPECT_FALSE(xml_.GetFirstChild(xml_.GetLastElement()));
    ASSERT_EQ(xml_.AddElement(u"Notes", nullptr, xml_.GetRoot(), true), S_OK);
    EXPECT_FALSE(xml_.GetFirstChild(xml_.GetLastElement()));
    EXPECT_EQ(rootXml(), u"<r><Notes/><Notes/></r>");
    EXPECT_EQ(xml_.GetNodeText(xml_.GetRoot()), u"");
}

TEST_F(XMLMgrTest, GetChildAdmitsTheCountAndRejectsMinusOne) {
    buildSmallDocument();
    ASSERT_EQ(xml_.AddElement(u"d", nullptr, xml_.GetRoot(), true), S_OK);
    XMLNodeList children = xml_.GetChildNodes(xml_.GetRoot());
    ASSERT_EQ(xml_.GetNoOfChilds(children), 2);
    EXPECT_EQ(xml_.GetNodeName(xml_.GetChild(children, 0)), u"c");
    EXPECT_EQ(xml_.GetNodeName(xml_.GetListItem(1, children)), u"d");

    // With two children, index 2 equals the count and passes the argument check, so the result is
    // an empty node without a diagnostic. Index 3 would fail the check in GetChild.
    EXPECT_FALSE(xml_.GetChild(children, 2));
    EXPECT_FALSE(xml_.GetListItem(5, children));  // no upper bound is checked
    EXPECT_TRUE(diagnostics_.empty());

    EXPECT_FALSE(xml_.GetChild(children, -1));
    // Written out in full instead of through diagnostic(), so the format that helper builds is
    // itself pinned once.
    EXPECT_EQ(diagnostics_,
              std::vector<std::string>{"\r\n*** ASSERTION FAILED in .\\xml\\XMLMgr(480):\r\n"
                                       "lIndex >= 0\r\n"});

    // The list is live: it shows children added after it was taken.
    ASSERT_EQ(xml_.AddElement(u"e", nullptr, xml_.GetRoot(), true), S_OK);
    EXPECT_EQ(xml_.GetNoOfChilds(children), 3);
    // Index 2 gave nothing before the third child was added; the same list now finds the new node
    // there.
    EXPECT_EQ(xml_.GetChild(children, 2), xml_.GetRootLastChild());
}

TEST_F(XMLMgrTest, CreateDocumentDropsEverythingHeldBefore) {
    buildSmallDocument();
    ASSERT_EQ(xml_.CreateDocument(), S_OK);
    EXPECT_FALSE(xml_.GetRoot());
    EXPECT_FALSE(xml_.GetLastElement());
    // The version instruction goes as well as the root, so the fresh document has no children at
    // all.
    EXPECT_FALSE(xml_.GetFirstChild(xml_.GetDocument()));
    EXPECT_EQ(xml_.GetXml(xml_.GetDocument()), u"");

    // A document takes only one root, so this success also shows that the old one is really gone.
    ASSERT_EQ(xml_.CreateRoot(u"again", nullptr), S_OK);
    EXPECT_EQ(xml_.GetXml(xml_.GetDocument()), u"<again/>");
}

TEST_F(XMLMgrTest, WithoutDocumentBuildingFailsAndTouchesNothing) {
    // Both rounds must see the same behaviour, which shows that ReleaseAll returns the manager to
    // its state before the first CreateDocument.
    for (int round = 0; round < 2; ++round) {  // a fresh manager, then one after ReleaseAll
        EXPECT_EQ(xml_.AddVersionInstruction(), E_FAIL);
        EXPECT_EQ(xml_.CreateRoot(u"r", u"x"), E_FAIL);
        EXPECT_EQ(xml_.AddElement(u"e", u"x", XMLNode(), true), E_FAIL);
        EXPECT_FALSE(xml_.CreateElement(u"e"));
        EXPECT_EQ(xml_.AddComment(u"c"), E_FAIL);
        EXPECT_EQ(xml_.SaveFile(u"/nonexistent/never.xml"), E_FAIL);
        EXPECT_FALSE(xml_.GetRoot());
        EXPECT_FALSE(xml_.GetLastElement());
        EXPECT_FALSE(xml_.GetDocument());
        buildSmallDocument();
        xml_.ReleaseAll();
    }
    // A missing document is an ordinary failure and not a failed argument check, so nothing is
    // written.
    EXPECT_TRUE(diagnostics_.empty());
}

// Stands in for the COM apartment: it counts the calls and returns whatever result the test chose,
// so both successful and failed initialisation can be played through.
class CountingApartment : public ComApartment {
public:
    explicit CountingApartment(common::HRESULT result) : result_(result) {}
    common::HRESULT initialize() override {
        ++initialized;
        return result_;
    }
    void uninitialize() override { ++uninitialized; }

    int initialized = 0;
    int uninitialized = 0;

private:
    common::HRESULT result_;
};

TEST(XMLMgrApartment, UninitialisedOnceForEachSuccessfulInitialisation) {
    struct Case {
        common::HRESULT initResult;
        int expectedUninitialisations;
    };
    // S_FALSE is a COM success code meaning that the thread was already initialised, and it still
    // has to be balanced by one uninitialisation. After E_FAIL there is nothing to balance, so the
    // expected count is 0.
    for (Case c : {Case{S_OK, 1}, Case{common::S_FALSE, 1}, Case{E_FAIL, 0}}) {
        CountingApartment apartment(c.initResult);
        {
            // The inner scope makes the manager's destructor run before the final counts are read.
            // The apartment is declared outside it because the manager is only given its address.
            CXMLMgr xml(&apartment);
            EXPECT_EQ(apartment.initialized, 1);
            // Documents can be created even when initialisation reported E_FAIL, and creating a
            // second one must not initialise the apartment again.
            ASSERT_EQ(xml.CreateDocument(), S_OK);
            ASSERT_EQ(xml.CreateDocument(), S_OK);
            xml.ReleaseAll();
            // Releasing the document does not give up the apartment; that happens only when the
            // manager is destroyed.
            EXPECT_EQ(apartment.uninitialized, 0);
        }
        EXPECT_EQ(apartment.initialized, 1);
        EXPECT_EQ(apartment.uninitialized, c.expectedUninitialisations) << c.initResult;
    }
}

TEST_F(XMLMgrTest, EveryFailedCheckWritesItsLineAndDoesNothing) {
    buildSmallDocument();
    XMLNode root = xml_.GetRoot();
    XMLNode child = xml_.GetFirstChild(root);
    // Stays without a parent throughout, so it serves as a valid node for calls whose other
    // argument is bad and as the node that RemoveElement cannot detach.
    XMLNode loose = xml_.CreateElement(u"loose");
    // Holds the single child c, so index 1 equals the count and index 2 is the first one the upper
    // bound check rejects.
    XMLNodeList list = xml_.GetChildNodes(root);
    XMLNode last = xml_.GetLastElement();
    // Has a document but no root, which is what the two root-based getters need in order to fail
    // their check. Its diagnostics arrive in the same captured list.
    CXMLMgr rootless;
    ASSERT_EQ(rootless.CreateDocument(), S_OK);

    struct Case {
        const char* what;
        // Makes the bad call and returns true when the result is the failure value for its type:
        // E_FAIL, false, 0, an empty text or an empty node.
        std::function<bool()> failed;
        int line;
        const char* condition;
    };
    const Case cases[] = {
        {"LoadFile", [&] { return !xml_.LoadFile(nullptr); }, 153, "lpcstrXMLFileName != 0"},
        {"SaveFile", [&] { return xml_.SaveFile(nullptr) == E_FAIL; }, 198,
         "lpcstrXMLFileName != 0"},
        {"GetElementText", [&] { return xml_.GetElementText({}).empty(); }, 272, "pElement != 0"},
        {"GetNodeName", [&] { return xml_.GetNodeName({}).empty(); }, 293, "pNode != 0"},
        {"GetFirstChild", [&] { return !xml_.GetFirstChild({}); }, 333, "pNode != 0"},
        {"GetRootFirstChild", [&] { return !rootless.GetRootFirstChild(); }, 352,
         "m_pXMLRoot != 0"},
        {"GetLastChild", [&] { return !xml_.GetLastChild({}); }, 373, "pNode != 0"},
        {"GetRootLastChild", [&] { return !rootless.GetRootLastChild(); }, 392, "m_pXMLRoot != 0"},
        {"GetNextSibling", [&] { return !xml_.GetNextSibling({}); }, 413, "pNode != 0"},
        {"GetChildNodes", [&] { return !xml_.GetChildNodes({}); }, 434, "pNode != 0"},
        {"GetNoOfChilds", [&] { return xml_.GetNoOfChilds({}) == 0; }, 455, "pList != 0"},
        {"GetChild list", [&] { return !xml_.GetChild({}, 0); }, 479, "pList != 0"},
        {"GetChild -1", [&] { return !xml_.GetChild(list, -1); }, 480, "lIndex >= 0"},
        {"GetChild count+1", [&] { return !xml_.GetChild(list, 2); }, 481,
         "lIndex <= GetNoOfChilds(pList)"},
        {"GetNodeText", [&] { return xml_.GetNodeText({}).empty(); }, 502, "pNode != 0"},
        {"CreateRoot", [&] { return xml_.CreateRoot(nullptr, u"x") == E_FAIL; }, 528,
         "lpcstrRootName != 0"},
        {"AppendChild child", [&] { return xml_.AppendChild({}, root) == E_FAIL; }, 562,
         "pChild != 0"},
        {"AppendChild both", [&] { return xml_.AppendChild({}, {}) == E_FAIL; }, 562,
         "pChild != 0"},
        {"AppendChild parent", [&] { return xml_.AppendChild(loose, {}) == E_FAIL; }, 563,
         "pParent != 0"},
        {"InsertBefore", [&] { return xml_.InsertBefore({}, {}, root) == E_FAIL; }, 602,
         "pNewNode != 0"},
        {"AddComment", [&] { return xml_.AddComment(nullptr) == E_FAIL; }, 670,
         "lpcstrComment != 0"},
        {"AddElement", [&] { return xml_.AddElement(nullptr, u"x", root, true) == E_FAIL; }, 721,
         "lpcstrElementName != 0"},
        {"CreateElement", [&] { return !xml_.CreateElement(nullptr); }, 832, "lpcstrRootName != 0"},
        {"SetText text", [&] { return xml_.SetText(nullptr, child) == E_FAIL; }, 863,
         "lpcstrText != 0"},
        {"SetText node", [&] { return xml_.SetText(u"x", {}) == E_FAIL; }, 864, "pNode != 0"},
        {"ReplaceElement new", [&] { return xml_.ReplaceElement({}, child, root) == E_FAIL; }, 930,
         "pNewElement != 0"},
        {"ReplaceElement old", [&] { return xml_.ReplaceElement(loose, {}, root) == E_FAIL; }, 931,
         "pOldElement != 0"},
        {"RemoveChild element", [&] { return xml_.RemoveChild({}, root) == E_FAIL; }, 959,
         "pElementToRemove != 0"},
        {"RemoveChild parent", [&] { return xml_.RemoveChild(child, {}) == E_FAIL; }, 960,
         "pParent != 0"},
        {"RemoveElement none", [&] { return xml_.RemoveElement({}) == E_FAIL; }, 984,
         "pElementToRemove != 0"},
        {"RemoveElement free", [&] { return xml_.RemoveElement(loose) == E_FAIL; }, 987,
         "pParent != 0"},
        {"GetParent", [&] { return !xml_.GetParent({}); }, 1010, "pElement != 0"},
        {"GetListItem index", [&] { return !xml_.GetListItem(-1, {}); }, 1034, "lIndex >= 0"},
        {"GetListItem list", [&] { return !xml_.GetListItem(0, {}); }, 1035, "pList != 0"},
    };
    // Taken once before the loop, so a change made by one case would also show in the cases after
    // it.
    const std::u16string document = xml_.GetXml(xml_.GetDocument());
    for (const Case& c : cases) {
        // Cleared for each case so that the comparison sees exactly the one write of this call.
        diagnostics_.clear();
        EXPECT_TRUE(c.failed()) << c.what;
        EXPECT_EQ(diagnostics_, std::vector<std::string>{diagnostic(c.line, c.condition)})
            << c.what;
        EXPECT_EQ(xml_.GetXml(xml_.GetDocument()), document) << c.what;
        EXPECT_EQ(xml_.GetRoot(), root) << c.what;
        EXPECT_EQ(xml_.GetLastElement(), last) << c.what;
        EXPECT_FALSE(xml_.GetParent(loose)) << c.what;
    }
}

TEST_F(XMLMgrTest, TextsSurviveMarkupAndParsing) {
    struct Case {
        std::u16string_view text;
        std::u16string_view expected;
    };
    // The rows cover characters that need care in markup. Carriage returns must come back although
    // XML line-end handling would turn "\r\n" into "\n", and control characters such as \x01 must
    // survive too. In the last row the two surrogate halves are separated by "y", form no pair,
    // and each comes back as U+FFFD.
    const Case cases[] = {
        {u"a<b&c>d", u"a<b&c>d"},
        {u"\"double\" 'single'", u"\"double\" 'single'"},
        {u"\u00e9\u65e5\u672c \U0001F600", u"\u00e9\u65e5\u672c \U0001F600"},
        {u"line\r\nnext\rlast\n", u"line\r\nnext\rlast\n"},
        {u"   ", u"   "},
        {u"tab\tvtab\x0B", u"tab\tvtab\x0B"},
        {u"form\x0C feed\x01\x1F", u"form\x0C feed\x01\x1F"},
        {u"&#0; as text", u"&#0; as text"},
        {u"]]> &amp; &#60;", u"]]> &amp; &#60;"},
        {u"x\xD800y\xDC00", u"x\uFFFDy\uFFFD"},
    };
    for (const Case& c : cases) {
        // A string_view does not promise a terminating zero, but AddElement takes a plain pointer,
        // so the text is copied into a string first.
        const std::u16string text(c.text);
        ASSERT_EQ(xml_.CreateDocument(), S_OK);
        ASSERT_EQ(xml_.CreateRoot(u"r", nullptr), S_OK);
        ASSERT_EQ(xml_.AddElement(u"v", text.c_str(), xml_.GetRoot(), true), S_OK);
        const std::u16string markup = rootXml();
        // Loading replaces the document that the markup came from, so what is read next can only
        // come from the parser.
        ASSERT_TRUE(xml_.LoadXml(markup)) << common::utf16ToUtf8(markup);
        EXPECT_EQ(xml_.GetNodeText(xml_.GetRootFirstChild()), c.expected)
            << common::utf16ToUtf8(markup);
    }
    ASSERT_EQ(xml_.CreateDocument(), S_OK);
    ASSERT_EQ(xml_.CreateRoot(u"r", u"a<b&c>d \"q\""), S_OK);
    // In text, the signs <, & and > are escaped while double quotes are written as they are.
    EXPECT_EQ(rootXml(), u"<r>a&lt;b&amp;c&gt;d \"q\"</r>");
}

TEST_F(XMLMgrTest, ElementNamesMustBeXmlNames) {
    ASSERT_EQ(xml_.CreateDocument(), S_OK);
    // A refused name leaves the document without a root but still usable, as the valid CreateRoot
    // after it shows.
    EXPECT_EQ(xml_.CreateRoot(u"a b", nullptr), E_FAIL);
    EXPECT_FALSE(xml_.GetRoot());
    ASSERT_EQ(xml_.CreateRoot(u"r", nullptr), S_OK);
    // These names are refused and not repaired. A lone surrogate is replaced in text but makes a
    // name invalid, and an empty name fails without a diagnostic, unlike a null one.
    for (const char16_t* name : {u"", u"1st", u"-x", u"a b", u"<x>", u"a&b", u"x\xD800"}) {
        EXPECT_EQ(xml_.AddElement(name, u"v", xml_.GetRoot(), true), E_FAIL)
            << common::utf16ToUtf8(name);
        EXPECT_FALSE(xml_.CreateElement(name)) << common::utf16ToUtf8(name);
    }
    // A colon is accepted without a declared namespace, both when building and when the markup is
    // parsed again below.
    for (const char16_t* name : {u"_x-1.2", u"a:b", u"\u00dcber", u"\u65e5\u672c"}) {
        EXPECT_EQ(xml_.AddElement(name, u"v", xml_.GetRoot(), true), S_OK)
            << common::utf16ToUtf8(name);
    }
    // Holds just the four accepted elements, so no refused name left anything under the root.
    EXPECT_EQ(rootXml(),
              u"<r><_x-1.2>v</_x-1.2><a:b>v</a:b><\u00dcber>v</\u00dcber>"
              u"<\u65e5\u672c>v</\u65e5\u672c></r>");
    EXPECT_TRUE(xml_.LoadXml(rootXml()));
    EXPECT_TRUE(diagnostics_.empty());
}

TEST_F(XMLMgrTest, MalformedTextLeavesAnEmptyDocument) {
    // The two rows with a zero character give their length, since a plain literal would end there:
    // "<a/>", the zero and "<b/>" make 4 + 1 + 4 = 9 units. References to character zero are
    // refused in decimal and hexadecimal, with extra zeros, and in attribute values.
    const std::u16string_view cases[] = {
        u"",
        u"   ",
        u"plain text",
        u"<a>",
        u"<a></b>",
        u"<a><b></a></b>",
        u"<a/><b/>",
        u"junk<a/>",
        u"<a/>junk",
        u"<![CDATA[x]]><a/>",
        u"<!-- only a comment -->",
        u"<?xml version='1.0'?>",
        u"<a/><?xml version='1.0'?>",
        std::u16string_view(u"<a/>\0<b/>", 9),
        std::u16string_view(u"<a>x\0y</a>", 10),
        u"<a>ab&#0;cd</a>",
        u"<a>ab&#x000;cd</a>",
        u"<a b='&#00;'/>",
    };
    for (std::u16string_view text : cases) {
        // Starting from a filled document shows that a failed load drops the old content and does
        // not keep it.
        buildSmallDocument();
        EXPECT_FALSE(xml_.LoadXml(text)) << common::utf16ToUtf8(text);
        EXPECT_FALSE(xml_.GetRoot());
        EXPECT_FALSE(xml_.GetLastElement());
        // A failed load leaves a document node without children, whereas after ReleaseAll there is
        // no document node at all.
        ASSERT_TRUE(xml_.GetDocument());
        EXPECT_FALSE(xml_.GetFirstChild(xml_.GetDocument()));
    }
    EXPECT_TRUE(diagnostics_.empty());
}

TEST_F(XMLMgrTest, ParsedDocumentKeepsItsFirstNode) {
    struct Case {
        std::u16string_view text;
        std::u16string_view firstName;
        std::u16string_view firstText;
    };
    // An instruction is named by its target and its text is only what follows, so the first row
    // gives "xml" and version="1.0". The byte order mark and the DOCTYPE leave no node, which
    // makes task the first node in those rows.
    const Case cases[] = {
        {u"<?xml version=\"1.0\"?><task><Oid>1</Oid></task>", u"xml", u"version=\"1.0\""},
        {u"<!--note--><task><Oid>1</Oid></task>", u"#comment", u"note"},
        {u"<?app some data?><task><Oid>1</Oid></task>", u"app", u"some data"},
        {u"\uFEFF<task><Oid>1</Oid></task>", u"task", u"1"},
        {u"<!DOCTYPE task><task>\r\n  <Oid>1</Oid>\r\n</task>\r\n", u"task", u"1"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(xml_.LoadXml(c.text)) << common::utf16ToUtf8(c.text);
        XMLNode first = xml_.GetFirstChild(xml_.GetDocument());
        EXPECT_EQ(xml_.GetNodeName(first), c.firstName);
        EXPECT_EQ(xml_.GetNodeText(first), c.firstText);
        EXPECT_EQ(xml_.GetNodeName(xml_.GetRoot()), u"task");
        // In the last row line breaks and spaces surround Oid, yet task has one child and not
        // three: whitespace between elements makes no text nodes.
        EXPECT_EQ(xml_.GetNoOfChilds(xml_.GetChildNodes(xml_.GetRoot())), 1);
        EXPECT_EQ(xml_.GetNodeName(xml_.GetRootFirstChild()), u"Oid");
        EXPECT_EQ(xml_.GetParent(xml_.GetRoot()), xml_.GetDocument());
    }
}

TEST_F(XMLMgrTest, NodeNamesAndTextsFollowTheDom) {
    ASSERT_TRUE(xml_.LoadXml(u"<r>t<![CDATA[<c>]]><e>u</e><!--x--><?p d?></r>"));
    // A free-standing node's text must not leak into the document's.
    ASSERT_EQ(xml_.SetText(u"hidden", xml_.CreateElement(u"free")), S_OK);
    ASSERT_EQ(xml_.AddElement(u"loose", u"hidden", XMLNode(), false), S_OK);

    EXPECT_EQ(xml_.GetNodeName(xml_.GetDocument()), u"#document");
    // One row per child of the root, in document order. Text, CDATA and comments have fixed names
    // starting with "#", while the instruction is named by its target.
    const std::u16string_view expected[][2] = {
        {u"#text", u"t"}, {u"#cdata-section", u"<c>"}, {u"e", u"u"}, {u"#comment", u"x"},
        {u"p", u"d"},
    };
    XMLNode node = xml_.GetRootFirstChild();
    for (const auto& [name, text] : expected) {
        ASSERT_TRUE(node);
        EXPECT_EQ(xml_.GetNodeName(node), name);
        EXPECT_EQ(xml_.GetNodeText(node), text);
        node = xml_.GetNextSibling(node);
    }
    EXPECT_FALSE(node);
    // Joins "t", "<c>" and "u". The comment's "x" and the instruction's "d" are left out, although
    // each of those nodes returns its text when asked directly.
    EXPECT_EQ(xml_.GetNodeText(xml_.GetRoot()), u"t<c>u");
    EXPECT_EQ(xml_.GetNodeText(xml_.GetDocument()), u"t<c>u");
}

TEST_F(XMLMgrTest, DeeplyNestedDocumentNeverRecurses) {
    constexpr int kDepth = 100000;
    std::u16string deep;
    for (int i = 0; i < kDepth; ++i) {
        deep += u"<a>";
    }
    // The missing end tags make the parse fail at full depth, so discarding the partial tree must
    // not recurse either.
    EXPECT_FALSE(xml_.LoadXml(deep + u"x"));
    deep += u"x";
    for (int i = 0; i < kDepth; ++i) {
        deep += u"</a>";
    }
    ASSERT_TRUE(xml_.LoadXml(deep));
    EXPECT_EQ(xml_.GetNodeText(xml_.GetRoot()), u"x");
    EXPECT_EQ(xml_.GetXml(xml_.GetRoot()), deep);
    int levels = 0;
    // Stops at the innermost text, whose name is "#text", so the count equals the number of nested
    // elements.
    for (XMLNode n = xml_.GetRoot(); xml_.GetNodeName(n) == u"a"; n = xml_.GetFirstChild(n)) {
        ++levels;
    }
    EXPECT_EQ(levels, kDepth);

    // Replacing the root's content drops the 99999 levels below it in one call. The deep text is
    // loaded again afterwards because this discards it.
    EXPECT_EQ(xml_.SetText(u"y", xml_.GetRoot()), S_OK);
    EXPECT_EQ(rootXml(), u"<a>y</a>");
    ASSERT_TRUE(xml_.LoadXml(deep));
    EXPECT_EQ(xml_.RemoveElement(xml_.GetRootFirstChild()), S_OK);
    EXPECT_EQ(rootXml(), u"<a/>");
    ASSERT_TRUE(xml_.LoadXml(deep));
    // Releases the full tree at once; the test passes here simply by getting to its end without
    // running out of stack.
    xml_.ReleaseAll();
}

TEST_F(XMLMgrTest, FreeStandingElementsStayOutOfTheDocumentUntilPlaced) {
    buildSmallDocument();
    XMLNode later = xml_.CreateElement(u"later");
    ASSERT_TRUE(later);
    ASSERT_EQ(xml_.AddElement(u"pending", u"p", xml_.GetRoot(), false), S_OK);
    // Fetched before the next AddElement, which makes the orphan the last element.
    XMLNode pending = xml_.GetLastElement();
    // Placement is requested but there is no parent: the call succeeds and the element stays
    // free-standing.
    ASSERT_EQ(xml_.AddElement(u"orphan", nullptr, XMLNode(), true), S_OK);  // nowhere to go

    EXPECT_FALSE(xml_.GetParent(later));
    EXPECT_FALSE(xml_.GetNextSibling(later));
    EXPECT_FALSE(xml_.GetParent(xml_.GetLastElement()));
    EXPECT_EQ(xml_.GetXml(pending), u"<pending>p</pending>");
    EXPECT_EQ(xml_.GetXml(xml_.GetDocument()), u"<?xml version='1.0'?><r><c>text</c></r>");
    // The two are the version instruction and the root; the three free-standing elements are not
    // counted.
    EXPECT_EQ(xml_.GetNoOfChilds(xml_.GetChildNodes(xml_.GetDocument())), 2);
    EXPECT_EQ(xml_.GetNodeName(xml_.GetLastChild(xml_.GetDocument())), u"r");

    EXPECT_EQ(xml_.AppendChild(later, xml_.GetRoot()), S_OK);
    // The reference node must already be a child of the parent, so "later" has to be appended
    // first. An empty parent stands for the root here, which ReplaceElement does not allow.
    EXPECT_EQ(xml_.InsertBefore(pending, later, XMLNode()), S_OK);  // none: the root
    EXPECT_EQ(rootXml(), u"<r><c>text</c><pending>p</pending><later/></r>");
    EXPECT_EQ(xml_.GetParent(later), xml_.GetRoot());
    EXPECT_EQ(xml_.GetNextSibling(pending), later);
    EXPECT_TRUE(diagnostics_.empty());
}

TEST_F(XMLMgrTest, RemovedAndReplacedNodesStayUsable) {
    buildSmallDocument();
    XMLNode root = xml_.GetRoot();
    XMLNode c = xml_.GetRootFirstChild();
    XMLNode text = xml_.GetFirstChild(c);

    EXPECT_EQ(xml_.RemoveChild(c, root), S_OK);
    EXPECT_EQ(rootXml(), u"<r/>");
    EXPECT_FALSE(xml_.GetParent(c));
    EXPECT_EQ(xml_.GetNodeText(c), u"text");
    // A removed node keeps its content and can be put back through the same handle.
    EXPECT_EQ(xml_.AppendChild(c, root), S_OK);
    EXPECT_EQ(rootXml(), u"<r><c>text</c></r>");

    XMLNode d = xml_.CreateElement(u"d");
    EXPECT_EQ(xml_.ReplaceElement(d, c, root), S_OK);
    EXPECT_EQ(rootXml(), u"<r><d/></r>");
    EXPECT_FALSE(xml_.GetParent(c));

    EXPECT_EQ(xml_.SetText(u"new", c), S_OK);
    // Setting an element's text puts a new text node in place of the old one. The old node is
    // detached but stays valid while it is held, so it can still be changed below without
    // affecting c.
    EXPECT_FALSE(xml_.GetParent(text));
    EXPECT_EQ(xml_.GetXml(c), u"<c>new</c>");
    EXPECT_EQ(xml_.SetText(u"", c), S_OK);
    EXPECT_EQ(xml_.GetXml(c), u"<c/>");
    EXPECT_EQ(xml_.SetText(u"changed", text), S_OK);
    EXPECT_EQ(xml_.GetNodeText(text), u"changed");

    XMLNode newRoot = xml_.CreateElement(u"n");
    // The document may hold only one element, but replacing it is allowed because the old root
    // leaves as the new one enters. Appending a second one is refused.
    EXPECT_EQ(xml_.ReplaceElement(newRoot, root, xml_.GetDocument()), S_OK);
    EXPECT_EQ(xml_.GetXml(xml_.GetDocument()), u"<?xml version='1.0'?><n/>");
    EXPECT_EQ(xml_.RemoveElement(newRoot), S_OK);
    EXPECT_EQ(xml_.GetXml(xml_.GetDocument()), u"<?xml version='1.0'?>");
    EXPECT_TRUE(diagnostics_.empty());
}

TEST_F(XMLMgrTest, ImpossibleTreeChangesFailAndChangeNothing) {
    buildSmallDocument();
    XMLNode root = xml_.GetRoot();
    XMLNode c = xml_.GetRootFirstChild();
    XMLNode text = xml_.GetFirstChild(c);
    XMLNode loose = xml_.CreateElement(u"loose");
    CXMLMgr other;
    ASSERT_EQ(other.CreateDocument(), S_OK);
    // Belongs to the other manager's document, so it cannot be placed in this one.
    XMLNode foreign = other.CreateElement(u"foreign");

    struct Case {
        const char* what;
        std::function<common::HRESULT()> change;
    };
    // Each call must fail without a diagnostic, since the arguments pass the null checks and only
    // the change itself is impossible. Appending the root under c, for instance, would make a node
    // its own ancestor.
    const Case cases[] = {
        {"append an ancestor", [&] { return xml_.AppendChild(root, c); }},
        {"append to itself", [&] { return xml_.AppendChild(c, c); }},
        {"append under text", [&] { return xml_.AppendChild(loose, text); }},
        {"second document element", [&] { return xml_.AppendChild(loose, xml_.GetDocument()); }},
        {"the document itself", [&] { return xml_.AppendChild(xml_.GetDocument(), loose); }},
        {"from another document", [&] { return xml_.AppendChild(foreign, root); }},
        {"reference not a child", [&] { return xml_.InsertBefore(loose, text, root); }},
        {"before itself", [&] { return xml_.InsertBefore(c, c, root); }},
        {"replace a non-child", [&] { return xml_.ReplaceElement(loose, text, root); }},
        {"replace without parent", [&] { return xml_.ReplaceElement(loose, c, XMLNode()); }},
        {"remove from a non-parent", [&] { return xml_.RemoveChild(text, root); }},
        {"text of the document", [&] { return xml_.SetText(u"x", xml_.GetDocument()); }},
    };
    const std::u16string document = xml_.GetXml(xml_.GetDocument());
    for (const Case& k : cases) {
        EXPECT_EQ(k.change(), E_FAIL) << k.what;
        EXPECT_EQ(xml_.GetXml(xml_.GetDocument()), document) << k.what;
        // Several cases offer this element as the new node, so a change abandoned halfway would
        // show as a leftover parent.
        EXPECT_FALSE(xml_.GetParent(loose)) << k.what;
    }
    EXPECT_EQ(xml_.CreateRoot(u"second", nullptr), E_FAIL);
    EXPECT_EQ(xml_.GetRoot(), root);
    EXPECT_TRUE(diagnostics_.empty());
}

TEST_F(XMLMgrTest, TextNodesGoOnlyUnderElementsThroughTheOwnDocument) {
    buildSmallDocument();
    XMLNode root = xml_.GetRoot();
    // The ampersand is given as plain text and is escaped only when written, hence &amp; in the
    // markup.
    xml_.AddTextNode(xml_.GetDocument(), u" & more", root);
    EXPECT_EQ(rootXml(), u"<r><c>text</c> &amp; more</r>");

    CXMLMgr other;
    ASSERT_EQ(other.CreateDocument(), S_OK);
    // The four calls that follow must do nothing: another manager's document, no document, a null
    // text, and a parent that is the document and not an element. Only the unchanged markup can
    // show it, as no result is looked at.
    xml_.AddTextNode(other.GetDocument(), u"x", root);
    xml_.AddTextNode(XMLNode(), u"x", root);
    xml_.AddTextNode(xml_.GetDocument(), nullptr, root);
    xml_.AddTextNode(xml_.GetDocument(), u"x", xml_.GetDocument());
    EXPECT_EQ(xml_.GetXml(xml_.GetDocument()),
              u"<?xml version='1.0'?><r><c>text</c> &amp; more</r>");

    // XML forbids "--" inside a comment, so writing the text unchanged would give markup that does
    // not parse. How the text is altered is left open here; only the reload is required.
    EXPECT_EQ(xml_.AddComment(u"a--b"), S_OK);
    ASSERT_TRUE(xml_.LoadXml(xml_.GetXml(xml_.GetDocument())));  // still well-formed
    EXPECT_EQ(xml_.GetNodeName(xml_.GetLastChild(xml_.GetDocument())), u"#comment");
}

class XMLMgrFileTest : public XMLMgrTest {
protected:
    // Manager calls take UTF-16 file names, while the test's own file access uses the folder path
    // directly.
    std::u16string path(const char* name) const {
        return common::utf8ToUtf16((folder_ / name).string());
    }
    // The temporary stream is closed at the end of the statement, so the file is complete when the
    // function returns.
    void writeBytes(const char* name, std::string_view bytes) const {
        std::ofstream(folder_ / name, std::ios::binary) << bytes;
    }

    // Must be declared before folder_, which is initialised from it.
    TempFolder temp_{"xmlmgr"};
    std::filesystem::path folder_ = temp_.path();
};

TEST_F(XMLMgrFileTest, SavedDocumentLoadsBack) {
    buildSmallDocument();
    ASSERT_EQ(xml_.AddComment(u"note"), S_OK);
    // Not placed under the root, so it must be missing from the saved file.
    ASSERT_EQ(xml_.AddElement(u"pending", u"not saved", xml_.GetRoot(), false), S_OK);
    ASSERT_EQ(xml_.SaveFile(path("doc.xml").c_str()), S_OK);
    // An exact byte comparison: the file has no byte order mark and no final line break, and the
    // comment follows the root because it was added last.
    EXPECT_EQ(readFile(folder_ / "doc.xml"), "<?xml version='1.0'?><r><c>text</c></r><!--note-->");

    ASSERT_TRUE(xml_.LoadFile(path("doc.xml").c_str()));
    EXPECT_EQ(xml_.GetNodeName(xml_.GetFirstChild(xml_.GetDocument())), u"xml");
    EXPECT_EQ(rootXml(), u"<r><c>text</c></r>");
}

TEST_F(XMLMgrFileTest, LoadsUtf16WithByteOrderMark) {
    const std::u16string text = u"<r>\u00e9\u65e5</r>";
    for (bool littleEndian : {true, false}) {
        // The byte order mark is FF FE for low byte first and FE FF for high byte first.
        std::string bytes = littleEndian ? "\xFF\xFE" : "\xFE\xFF";
        for (char16_t unit : text) {
            char low = static_cast<char>(unit & 0xFF);
            char high = static_cast<char>(unit >> 8);
            // U+65E5 becomes E5 65 in little-endian order and 65 E5 in big-endian. The braces
            // build a string of exactly two characters, so the zero high byte of "<" is kept.
            bytes += littleEndian ? std::string{low, high} : std::string{high, low};
        }
        writeBytes("utf16.xml", bytes);
        ASSERT_TRUE(xml_.LoadFile(path("utf16.xml").c_str())) << littleEndian;
        EXPECT_EQ(xml_.GetNodeText(xml_.GetRoot()), u"\u00e9\u65e5");
    }
}

TEST_F(XMLMgrFileTest, UnreadableOrMalformedFileLeavesAnEmptyDocument) {
    writeBytes("malformed.xml", "<r><c></r>");
    // Nine bytes: the mark, three whole units for "<", "r" and "/", and a ">" that lacks its
    // second byte. The length is given because the zero bytes would otherwise end the literal.
    writeBytes("torn.xml", std::string("\xFF\xFE<\0r\0/\0>", 9));
    std::filesystem::create_directory(folder_ / "folder.xml");
    for (const char* name : {"missing.xml", "malformed.xml", "torn.xml", "folder.xml"}) {
        buildSmallDocument();
        EXPECT_FALSE(xml_.LoadFile(path(name).c_str())) << name;
        EXPECT_FALSE(xml_.GetRoot()) << name;
        EXPECT_FALSE(xml_.GetFirstChild(xml_.GetDocument())) << name;
    }
    // An empty name is an ordinary failure and writes nothing; only a null name fails the argument
    // check.
    EXPECT_FALSE(xml_.LoadFile(u""));
    EXPECT_TRUE(diagnostics_.empty());
}

TEST_F(XMLMgrFileTest, FailedSaveReportsAndKeepsTheOldFile) {
    writeBytes("plain", "a regular file");
    writeBytes("old.xml", "<old/>");
    buildSmallDocument();
    // "plain" is a regular file, so no file can be created below it.
    EXPECT_EQ(xml_.SaveFile(path("plain/sub.xml").c_str()), E_FAIL);
    EXPECT_EQ(xml_.SaveFile(u""), E_FAIL);

    // Without write permission on the folder no new file can be created in it, but old.xml itself
    // is still writable. A save that overwrote it in place would succeed, so the expected failure
    // rules that out.
    std::filesystem::permissions(
        folder_, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    if (::access(folder_.c_str(), W_OK) != 0) {  // root may write anyway
        EXPECT_EQ(xml_.SaveFile(path("old.xml").c_str()), E_FAIL);
    }
    // Restored before the test ends, since files cannot be deleted from a folder without write
    // permission. The checks before it are EXPECTs, so a failure there still gets to this line.
    std::filesystem::permissions(folder_, std::filesystem::perms::owner_all);
    EXPECT_EQ(readFile(folder_ / "old.xml"), "<old/>");
    EXPECT_EQ(readFile(folder_ / "plain"), "a regular file");
}

}  // namespace

TEST_F(XMLMgrTest, FindElementWalksDocumentOrderAndSkipsLookAlikes) {
    ASSERT_TRUE(
        xml_.LoadXml(u"<?contact x?><!--contact--><a><b><contact>1</contact></b>"
                     u"<contact>2</contact></a>"));
    XMLNode document = xml_.GetDocument();
    XMLNode instruction = xml_.GetFirstChild(document);
    EXPECT_EQ(xml_.GetNodeName(instruction), u"contact");
    EXPECT_FALSE(xml_.IsElement(instruction));
    EXPECT_TRUE(xml_.IsElement(xml_.GetRoot()));

    // Finds the deeper "1" before the shallower "2", because b's descendants come before b's next
    // sibling. The instruction and the comment are passed over since they are not elements.
    XMLNode found = xml_.FindElement(document, u"contact");
    ASSERT_TRUE(found);
    EXPECT_EQ(xml_.GetNodeText(found), u"1");
    EXPECT_EQ(xml_.FindElement(found, u"contact"), XMLNode());  // itself is not below itself
    EXPECT_EQ(xml_.FindElement(xml_.GetParent(found), u"b"), XMLNode());
    EXPECT_EQ(xml_.FindElement(document, u"missing"), XMLNode());
    // An empty starting node finds nothing and does not count as the whole document.
    EXPECT_EQ(xml_.FindElement(XMLNode(), u"a"), XMLNode());

    // A free-standing element is not part of the document.
    xml_.CreateElement(u"loose");
    EXPECT_EQ(xml_.FindElement(document, u"loose"), XMLNode());

    std::u16string deep;
    for (int level = 0; level < 100000; ++level) {
        deep += u"<n>";
    }
    deep += u"<Oid>7</Oid>";
    for (int level = 0; level < 100000; ++level) {
        deep += u"</n>";
    }
    ASSERT_TRUE(xml_.LoadXml(deep));
    EXPECT_EQ(xml_.GetNodeText(xml_.FindElement(xml_.GetDocument(), u"Oid")), u"7");
}

// The walk NextInDocument gives from a node to the end of `top`'s descendants, as names.
std::vector<std::u16string> walkNames(const CXMLMgr& xml, XMLNode from, XMLNode top) {
    // The starting node is not listed itself. The same top is passed at each step, because it is
    // what stops the climb back up from leaving the subtree.
    std::vector<std::u16string> names;
    for (XMLNode node = xml.NextInDocument(from, top); node; node = xml.NextInDocument(node, top)) {
        names.push_back(xml.GetNodeName(node));
    }
    return names;
}

TEST_F(XMLMgrTest, NextInDocumentWalksChildrenFirstAndStaysWithinItsTop) {
    ASSERT_TRUE(xml_.LoadXml(u"<!--c--><a><b><c/>t</b><d/></a>"));
    xml_.CreateElement(u"loose");  // free-standing: never met by a walk
    const XMLNode document = xml_.GetDocument();
    const XMLNode b = xml_.GetFirstChild(xml_.GetRoot());
    using Names = std::vector<std::u16string>;
    // After b's text the walk climbs back to b and goes on to its sibling d; end tags add no
    // second visit.
    EXPECT_EQ(walkNames(xml_, document, document),
              (Names{u"#comment", u"a", u"b", u"c", u"#text", u"d"}));
    EXPECT_EQ(walkNames(xml_, b, b), (Names{u"c", u"#text"}));  // b's own only
    // The same start as before with a wider top: the walk may now leave b, so d is added.
    EXPECT_EQ(walkNames(xml_, b, xml_.GetRoot()), (Names{u"c", u"#text", u"d"}));
    EXPECT_EQ(xml_.NextInDocument(XMLNode(), document), XMLNode());
    EXPECT_TRUE(diagnostics_.empty());

    // A loop, not a recursion: the way back up from a deep leaf takes no stack.
    std::u16string deep;
    for (int level = 0; level < 100000; ++level) {
        deep += u"<n>";
    }
    for (int level = 0; level < 100000; ++level) {
        deep += u"</n>";
    }
    ASSERT_TRUE(xml_.LoadXml(u"<r>" + deep + u"<last/></r>"));
    // The last step goes from the innermost of 100000 elements straight up to the sibling of the
    // outermost one.
    EXPECT_EQ(walkNames(xml_, xml_.GetRoot(), xml_.GetRoot()).back(), u"last");
}

TEST_F(XMLMgrTest, ReferencesToZeroAreOnlyRefusedWhereTheyAreReferences) {
    // Inside CDATA, comments and processing instructions "&#0;" is plain text.
    for (std::u16string_view text : {u"<a><![CDATA[&#0;]]></a>", u"<a><!--&#0;--></a>",
                                     u"<?p &#0;?><a/>", u"<a>&#10;&#x30;&amp;#0;</a>"}) {
        // In the last text &#10; is a line feed, &#x30; is the digit "0", and &amp;#0; is an
        // escaped ampersand followed by plain "#0;". None of them refers to character zero, so the
        // parse succeeds.
        EXPECT_TRUE(xml_.LoadXml(text)) << common::utf16ToUtf8(text);
    }
    ASSERT_TRUE(xml_.LoadXml(u"<a><![CDATA[&#0;]]></a>"));
    EXPECT_EQ(xml_.GetNodeText(xml_.GetRoot()), u"&#0;");
}
