#include "cebridge/xml/XMLMgr.h"

#include <filesystem>
#include <pugixml.hpp>
#include <string>
#include <utility>

#include "common/AtomicFile.h"
#include "common/DebugOutput.h"
#include "common/Utf.h"

// pugixml keeps every node inside a tree and moves nodes only within one document, while a
// DOM also has free-standing nodes: elements created but not placed yet, and nodes removed
// from the tree that a caller still holds. Such nodes live under one hidden element, the
// document's first child. Navigation, counting, text and serialisation skip it, and a node
// under it has neither parent nor siblings. Removing a node therefore never destroys it, so
// a handle stays valid until the whole document goes; pugixml frees a document page by page,
// without walking its tree, which also keeps a deeply nested document off the stack.

using common::E_FAIL;
using common::HRESULT;
using common::S_OK;

namespace {

// One argument check: the line number and condition that its diagnostic names. The numbers
// are how people reading the debugging output know the checks, so they stay fixed whatever
// this file looks like.
struct Check {
    int line;
    const char* condition;
};

constexpr Check kLoadFileName{153, "lpcstrXMLFileName != 0"};
constexpr Check kSaveFileName{198, "lpcstrXMLFileName != 0"};
constexpr Check kGetElementTextElement{272, "pElement != 0"};
constexpr Check kGetNodeNameNode{293, "pNode != 0"};
constexpr Check kGetFirstChildNode{333, "pNode != 0"};
constexpr Check kGetRootFirstChildRoot{352, "m_pXMLRoot != 0"};
constexpr Check kGetLastChildNode{373, "pNode != 0"};
constexpr Check kGetRootLastChildRoot{392, "m_pXMLRoot != 0"};
constexpr Check kGetNextSiblingNode{413, "pNode != 0"};
constexpr Check kGetChildNodesNode{434, "pNode != 0"};
constexpr Check kGetNoOfChildsList{455, "pList != 0"};
constexpr Check kGetChildList{479, "pList != 0"};
constexpr Check kGetChildIndexFrom{480, "lIndex >= 0"};
constexpr Check kGetChildIndexTo{481, "lIndex <= GetNoOfChilds(pList)"};
constexpr Check kGetNodeTextNode{502, "pNode != 0"};
constexpr Check kCreateRootName{528, "lpcstrRootName != 0"};
constexpr Check kAppendChildChild{562, "pChild != 0"};
constexpr Check kAppendChildParent{563, "pParent != 0"};
constexpr Check kInsertBeforeNode{602, "pNewNode != 0"};
constexpr Check kAddCommentText{670, "lpcstrComment != 0"};
constexpr Check kAddElementName{721, "lpcstrElementName != 0"};
constexpr Check kCreateElementName{832, "lpcstrRootName != 0"};
constexpr Check kSetTextText{863, "lpcstrText != 0"};
constexpr Check kSetTextNode{864, "pNode != 0"};
constexpr Check kReplaceElementNew{930, "pNewElement != 0"};
constexpr Check kReplaceElementOld{931, "pOldElement != 0"};
constexpr Check kRemoveChildElement{959, "pElementToRemove != 0"};
constexpr Check kRemoveChildParent{960, "pParent != 0"};
constexpr Check kRemoveElementElement{984, "pElementToRemove != 0"};
constexpr Check kRemoveElementParent{987, "pParent != 0"};
constexpr Check kGetParentElement{1010, "pElement != 0"};
constexpr Check kGetListItemIndex{1034, "lIndex >= 0"};
constexpr Check kGetListItemList{1035, "pList != 0"};

// True when `condition` holds; otherwise writes the check's diagnostic in one piece.
bool passes(bool condition, const Check& check) {
    if (!condition) {
        common::OutputDebugString("\r\n*** ASSERTION FAILED in .\\xml\\XMLMgr(" +
                                  std::to_string(check.line) + "):\r\n" + check.condition + "\r\n");
    }
    return condition;
}

// Comments, processing instructions and the declaration stay nodes, so that a reader sees
// a document's real first node. Whitespace between elements is dropped, but an element
// whose only content is whitespace keeps it. Line ends are kept as sent: carriage returns
// that a text carries must come back unchanged. The document type is skipped unread, so
// nothing it declares or references takes effect. Top-level text is kept as a fragment
// only so that the check below can refuse it.
constexpr unsigned kParseOptions = pugi::parse_cdata | pugi::parse_escapes |
                                   pugi::parse_wconv_attribute | pugi::parse_pi |
                                   pugi::parse_comments | pugi::parse_declaration |
                                   pugi::parse_ws_pcdata_single | pugi::parse_fragment;

constexpr unsigned kFormat = pugi::format_raw | pugi::format_no_declaration;

pugi::xml_node node(XMLNode handle) {
    return pugi::xml_node(handle.internal_object());
}
XMLNode handle(pugi::xml_node node) {
    return XMLNode(node.internal_object());
}

bool isText(pugi::xml_node node) {
    return node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata;
}

// What pugixml accepts but XML does not: text outside the document element, no document
// element or more than one, and a declaration anywhere but first.
bool isWellFormed(pugi::xml_node document) {
    int elements = 0;
    for (pugi::xml_node child = document.first_child(); child; child = child.next_sibling()) {
        if (isText(child)) {
            return false;
        }
        if (child.type() == pugi::node_declaration && child != document.first_child()) {
            return false;
        }
        elements += child.type() == pugi::node_element ? 1 : 0;
    }
    return elements == 1;
}

// --- Element names ---------------------------------------------------------------------

bool isNameStart(char32_t c) {
    return c == ':' || c == '_' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
           (c >= 0xC0 && c <= 0xD6) || (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) ||
           (c >= 0x370 && c <= 0x37D) || (c >= 0x37F && c <= 0x1FFF) ||
           (c >= 0x200C && c <= 0x200D) || (c >= 0x2070 && c <= 0x218F) ||
           (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) ||
           (c >= 0xF900 && c <= 0xFDCF) || (c >= 0xFDF0 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0xEFFFF);
}

bool isNameChar(char32_t c) {
    return isNameStart(c) || c == '-' || c == '.' || (c >= '0' && c <= '9') || c == 0xB7 ||
           (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

// Whether `name` is an XML name. pugixml would take any text as a name and write markup
// that no parser reads back; the DOM refuses such names, and so do we.
bool isXmlName(std::u16string_view name) {
    if (name.empty()) {
        return false;
    }
    for (std::size_t i = 0; i < name.size();) {
        bool first = i == 0;
        char32_t c = name[i++];
        if (c >= 0xD800 && c <= 0xDBFF && i < name.size() && name[i] >= 0xDC00 &&
            name[i] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (name[i++] - 0xDC00);
        }
        if (!(first ? isNameStart(c) : isNameChar(c))) {
            return false;  // lone surrogates fall here too
        }
    }
    return true;
}

// --- The visible tree --------------------------------------------------------------------

pugi::xml_node firstChild(pugi::xml_node parent, pugi::xml_node freeNodes) {
    pugi::xml_node child = parent.first_child();
    return child == freeNodes ? child.next_sibling() : child;
}

pugi::xml_node lastChild(pugi::xml_node parent, pugi::xml_node freeNodes) {
    pugi::xml_node child = parent.last_child();
    return child == freeNodes ? pugi::xml_node() : child;
}

pugi::xml_node parentOf(pugi::xml_node child, pugi::xml_node freeNodes) {
    pugi::xml_node parent = child.parent();
    return parent == freeNodes ? pugi::xml_node() : parent;
}

pugi::xml_node nextSibling(pugi::xml_node child, pugi::xml_node freeNodes) {
    return child.parent() == freeNodes ? pugi::xml_node() : child.next_sibling();
}

long childCount(pugi::xml_node parent, pugi::xml_node freeNodes) {
    long count = 0;
    for (pugi::xml_node child = firstChild(parent, freeNodes); child;
         child = child.next_sibling()) {
        ++count;
    }
    return count;
}

pugi::xml_node childAt(pugi::xml_node parent, long index, pugi::xml_node freeNodes) {
    pugi::xml_node child = firstChild(parent, freeNodes);
    for (; child && index > 0; --index) {
        child = child.next_sibling();
    }
    return child;
}

// The node after `current` in document order among the visible descendants of `top`,
// children first; none after the last. Walks written with it are loops, not recursions:
// documents come from outside and may nest arbitrarily deep.
pugi::xml_node nextInDocument(pugi::xml_node current, pugi::xml_node top,
                              pugi::xml_node freeNodes) {
    if (pugi::xml_node child = firstChild(current, freeNodes)) {
        return child;
    }
    while (current && current != top) {
        if (pugi::xml_node sibling = nextSibling(current, freeNodes)) {
            return sibling;
        }
        current = parentOf(current, freeNodes);
    }
    return pugi::xml_node();
}

// The text of every text and CDATA node beneath `top`, in document order.
std::string descendantText(pugi::xml_node top, pugi::xml_node freeNodes) {
    std::string text;
    pugi::xml_node current = firstChild(top, freeNodes);
    while (current) {
        if (isText(current)) {
            text += current.value();
        }
        current = nextInDocument(current, top, freeNodes);
    }
    return text;
}

// The declaration's data as the DOM shows it, e.g. version="1.0".
std::string declarationText(pugi::xml_node declaration) {
    std::string text;
    for (pugi::xml_attribute attribute : declaration.attributes()) {
        text += text.empty() ? "" : " ";
        text += std::string(attribute.name()) + "=\"" + attribute.value() + "\"";
    }
    return text;
}

std::string textOf(pugi::xml_node node, pugi::xml_node freeNodes) {
    switch (node.type()) {
        case pugi::node_element:
        case pugi::node_document:
            return descendantText(node, freeNodes);
        case pugi::node_declaration:
            return declarationText(node);
        default:
            return node.value();
    }
}

class StringWriter : public pugi::xml_writer {
public:
    void write(const void* data, std::size_t size) override {
        text.append(static_cast<const char*>(data), size);
    }
    std::string text;
};

std::string markupOf(pugi::xml_node node, pugi::xml_node freeNodes) {
    StringWriter writer;
    if (node.type() == pugi::node_document) {
        for (pugi::xml_node child = firstChild(node, freeNodes); child;
             child = child.next_sibling()) {
            child.print(writer, "", kFormat, pugi::encoding_utf8);
        }
    } else {
        node.print(writer, "", kFormat, pugi::encoding_utf8);
    }
    return std::move(writer.text);
}

// --- Changing the tree -------------------------------------------------------------------

// The DOM's rules beyond pugixml's: a document holds no text and one element at most, so
// that what it serialises stays well-formed. `leaving` is an element the change takes out.
bool mayHold(pugi::xml_node parent, pugi::xml_node child, pugi::xml_node freeNodes,
             pugi::xml_node leaving) {
    if (parent.type() != pugi::node_document) {
        return true;
    }
    if (isText(child)) {
        return false;
    }
    if (child.type() != pugi::node_element) {
        return true;
    }
    for (pugi::xml_node other = firstChild(parent, freeNodes); other;
         other = other.next_sibling()) {
        if (other.type() == pugi::node_element && other != child && other != leaving) {
            return false;
        }
    }
    return true;
}

// Moves `child` under `parent`, before `before` or at the end when it is none. pugixml
// refuses a child that is an ancestor of the parent, a `before` that is not the parent's
// child, and a kind of node the parent cannot hold.
bool place(pugi::xml_node parent, pugi::xml_node child, pugi::xml_node before,
           pugi::xml_node freeNodes, pugi::xml_node leaving = pugi::xml_node()) {
    if (!mayHold(parent, child, freeNodes, leaving)) {
        return false;
    }
    pugi::xml_node moved =
        before ? parent.insert_move_before(child, before) : parent.append_move(child);
    return static_cast<bool>(moved);
}

// Takes `node` out of the tree and keeps it as a free-standing node. A declaration cannot
// stand under an element; it has no children and is destroyed instead.
bool detach(pugi::xml_node node, pugi::xml_node freeNodes) {
    if (freeNodes.append_move(node)) {
        return true;
    }
    return node.parent().remove_child(node);
}

bool appendText(pugi::xml_node parent, const std::string& text) {
    pugi::xml_node textNode = parent.append_child(pugi::node_pcdata);
    return textNode && textNode.set_value(text.c_str());
}

// A new free-standing element, with its text when one is given and not empty; none when
// there is no document, the name is no XML name, or memory runs out.
pugi::xml_node createElement(pugi::xml_node freeNodes, const char16_t* name, const char16_t* text) {
    if (!freeNodes || !isXmlName(name)) {
        return pugi::xml_node();
    }
    pugi::xml_node element = freeNodes.append_child(common::utf16ToUtf8(name).c_str());
    if (element && text && *text && !appendText(element, common::utf16ToUtf8(text))) {
        freeNodes.remove_child(element);
        return pugi::xml_node();
    }
    return element;
}

std::filesystem::path pathOf(const char16_t* fileName) {
    return std::filesystem::path(common::utf16ToUtf8(fileName));
}

// The UTF-8 text of a file's bytes: UTF-16 when a byte-order mark says so, else UTF-8.
std::string textOfFile(const std::string& bytes) {
    auto startsWith = [&](std::string_view mark) { return bytes.starts_with(mark); };
    if (startsWith("\xEF\xBB\xBF")) {
        return bytes.substr(3);
    }
    bool littleEndian = startsWith("\xFF\xFE");
    if (!littleEndian && !startsWith("\xFE\xFF")) {
        return bytes;
    }
    if (bytes.size() % 2 != 0) {
        return std::string();  // a torn code unit: not a document
    }
    std::u16string units;
    units.reserve(bytes.size() / 2 - 1);
    for (std::size_t i = 2; i < bytes.size(); i += 2) {
        auto low = static_cast<unsigned char>(bytes[littleEndian ? i : i + 1]);
        auto high = static_cast<unsigned char>(bytes[littleEndian ? i + 1 : i]);
        units.push_back(static_cast<char16_t>(high << 8 | low));
    }
    return common::utf16ToUtf8(units);
}

}  // namespace

// --- Lifecycle ---------------------------------------------------------------------------

CXMLMgr::CXMLMgr(ComApartment* apartment) : m_pApartment(apartment) {
    m_bApartmentInitialized = apartment && common::SUCCEEDED(apartment->initialize());
}

CXMLMgr::~CXMLMgr() {
    ReleaseAll();
    if (m_bApartmentInitialized) {
        m_pApartment->uninitialize();
    }
}

HRESULT CXMLMgr::CreateDocument() {
    ReleaseAll();
    return adoptDocument(std::make_unique<pugi::xml_document>()) ? S_OK : E_FAIL;
}

void CXMLMgr::ReleaseAll() {
    m_pXMLRoot = XMLNode();
    m_pLastElement = XMLNode();
    m_pFreeNodes = XMLNode();
    m_pXMLDoc.reset();
}

bool CXMLMgr::adoptDocument(std::unique_ptr<pugi::xml_document> document) {
    pugi::xml_node freeNodes = document->prepend_child(pugi::node_element);
    if (!freeNodes) {
        return false;
    }
    m_pXMLDoc = std::move(document);
    m_pFreeNodes = handle(freeNodes);
    return true;
}

namespace {

// Whether the markup refers to the character 0 ("&#0;", "&#x00;"), which XML allows nowhere:
// pugixml would decode it and the text would silently end there. Comments, processing
// instructions and CDATA sections hold no references and are passed over.
bool refersToZero(std::string_view markup) {
    constexpr std::pair<std::string_view, std::string_view> kOpaque[] = {
        {"<![CDATA[", "]]>"}, {"<!--", "-->"}, {"<?", "?>"}};
    std::size_t at = 0;
    while ((at = markup.find_first_of("<&", at)) != std::string_view::npos) {
        std::string_view rest = markup.substr(at);
        bool skipped = false;
        for (auto [open, close] : kOpaque) {
            if (rest.starts_with(open)) {
                std::size_t end = markup.find(close, at + open.size());
                at = end == std::string_view::npos ? markup.size() : end + close.size();
                skipped = true;
                break;
            }
        }
        if (skipped) {
            continue;
        }
        ++at;
        if (!rest.starts_with("&#")) {
            continue;
        }
        std::size_t digits = rest.starts_with("&#x") ? 3 : 2;
        std::size_t end = rest.find(';', digits);
        if (end != std::string_view::npos && end > digits &&
            rest.substr(digits, end - digits).find_first_not_of('0') == std::string_view::npos) {
            return true;
        }
    }
    return false;
}

}  // namespace

bool CXMLMgr::parseDocument(std::string_view utf8) {
    ReleaseAll();
    auto document = std::make_unique<pugi::xml_document>();
    // pugixml would end the text at a zero character, which XML does not allow anywhere.
    bool wellFormed =
        utf8.find('\0') == std::string_view::npos && !refersToZero(utf8) &&
        document->load_buffer(utf8.data(), utf8.size(), kParseOptions, pugi::encoding_utf8) &&
        isWellFormed(*document);
    if (!wellFormed) {
        document->reset();
    }
    if (!adoptDocument(std::move(document)) || !wellFormed) {
        return false;
    }
    pugi::xml_node child = firstChild(m_pXMLDoc->root(), node(m_pFreeNodes));
    while (child && child.type() != pugi::node_element) {
        child = child.next_sibling();
    }
    m_pXMLRoot = handle(child);
    return true;
}

// --- Building ----------------------------------------------------------------------------

HRESULT CXMLMgr::AddVersionInstruction() {
    if (!m_pXMLDoc) {
        return E_FAIL;
    }
    pugi::xml_node instruction = m_pXMLDoc->append_child(pugi::node_pi);
    bool made =
        instruction && instruction.set_name("xml") && instruction.set_value("version='1.0'");
    return made ? S_OK : E_FAIL;
}

HRESULT CXMLMgr::CreateRoot(const char16_t* lpcstrRootName, const char16_t* lpcstrText) {
    if (!passes(lpcstrRootName != nullptr, kCreateRootName)) {
        return E_FAIL;
    }
    pugi::xml_node freeNodes = node(m_pFreeNodes);
    pugi::xml_node root = createElement(freeNodes, lpcstrRootName, lpcstrText);
    if (!root || !place(m_pXMLDoc->root(), root, pugi::xml_node(), freeNodes)) {
        return E_FAIL;
    }
    m_pXMLRoot = handle(root);
    return S_OK;
}

XMLNode CXMLMgr::CreateElement(const char16_t* lpcstrRootName) {
    if (!passes(lpcstrRootName != nullptr, kCreateElementName)) {
        return XMLNode();
    }
    return handle(createElement(node(m_pFreeNodes), lpcstrRootName, nullptr));
}

HRESULT CXMLMgr::AddElement(const char16_t* lpcstrElementName, const char16_t* lpcstrText,
                            XMLNode pParent, bool bAppend) {
    if (!passes(lpcstrElementName != nullptr, kAddElementName)) {
        return E_FAIL;
    }
    pugi::xml_node freeNodes = node(m_pFreeNodes);
    pugi::xml_node element = createElement(freeNodes, lpcstrElementName, lpcstrText);
    if (!element) {
        return E_FAIL;
    }
    if (bAppend) {
        place(node(pParent), element, pugi::xml_node(), freeNodes);  // stays free on failure
    }
    m_pLastElement = handle(element);
    return S_OK;
}

HRESULT CXMLMgr::SetText(const char16_t* lpcstrText, XMLNode pNode) {
    if (!passes(lpcstrText != nullptr, kSetTextText) || !passes(bool(pNode), kSetTextNode)) {
        return E_FAIL;
    }
    pugi::xml_node target = node(pNode);
    std::string text = common::utf16ToUtf8(lpcstrText);
    switch (target.type()) {
        case pugi::node_element:
            while (pugi::xml_node child = target.first_child()) {
                if (!detach(child, node(m_pFreeNodes))) {
                    return E_FAIL;
                }
            }
            return text.empty() || appendText(target, text) ? S_OK : E_FAIL;
        case pugi::node_pcdata:
        case pugi::node_cdata:
        case pugi::node_comment:
        case pugi::node_pi:
            return target.set_value(text.c_str()) ? S_OK : E_FAIL;
        default:
            return E_FAIL;
    }
}

HRESULT CXMLMgr::AppendChild(XMLNode pChild, XMLNode pParent) {
    if (!passes(bool(pChild), kAppendChildChild) || !passes(bool(pParent), kAppendChildParent)) {
        return E_FAIL;
    }
    bool placed = place(node(pParent), node(pChild), pugi::xml_node(), node(m_pFreeNodes));
    return placed ? S_OK : E_FAIL;
}

HRESULT CXMLMgr::InsertBefore(XMLNode pNewNode, XMLNode pRefNode, XMLNode pParent) {
    if (!passes(bool(pNewNode), kInsertBeforeNode)) {
        return E_FAIL;
    }
    pugi::xml_node parent = node(pParent ? pParent : m_pXMLRoot);
    if (!parent) {
        return E_FAIL;
    }
    bool placed = place(parent, node(pNewNode), node(pRefNode), node(m_pFreeNodes));
    return placed ? S_OK : E_FAIL;
}

HRESULT CXMLMgr::AddComment(const char16_t* lpcstrComment) {
    if (!passes(lpcstrComment != nullptr, kAddCommentText)) {
        return E_FAIL;
    }
    if (!m_pXMLDoc) {
        return E_FAIL;
    }
    pugi::xml_node comment = m_pXMLDoc->append_child(pugi::node_comment);
    bool made = comment && comment.set_value(common::utf16ToUtf8(lpcstrComment).c_str());
    return made ? S_OK : E_FAIL;
}

void CXMLMgr::AddTextNode(XMLNode pXMLDoc, const char16_t* lpcstrText, XMLNode pParent) {
    pugi::xml_node parent = node(pParent);
    if (!pXMLDoc || pXMLDoc != GetDocument() || !lpcstrText ||
        parent.type() != pugi::node_element) {
        return;
    }
    appendText(parent, common::utf16ToUtf8(lpcstrText));
}

HRESULT CXMLMgr::ReplaceElement(XMLNode pNewElement, XMLNode pOldElement, XMLNode pParent) {
    if (!passes(bool(pNewElement), kReplaceElementNew) ||
        !passes(bool(pOldElement), kReplaceElementOld)) {
        return E_FAIL;
    }
    pugi::xml_node parent = node(pParent);
    pugi::xml_node oldElement = node(pOldElement);
    pugi::xml_node freeNodes = node(m_pFreeNodes);
    if (!parent || oldElement.parent() != parent) {
        return E_FAIL;
    }
    if (pNewElement == pOldElement) {
        return S_OK;
    }
    if (!place(parent, node(pNewElement), oldElement, freeNodes, oldElement)) {
        return E_FAIL;
    }
    return detach(oldElement, freeNodes) ? S_OK : E_FAIL;
}

HRESULT CXMLMgr::RemoveChild(XMLNode pElementToRemove, XMLNode pParent) {
    if (!passes(bool(pElementToRemove), kRemoveChildElement) ||
        !passes(bool(pParent), kRemoveChildParent)) {
        return E_FAIL;
    }
    pugi::xml_node child = node(pElementToRemove);
    if (child.parent() != node(pParent)) {
        return E_FAIL;
    }
    return detach(child, node(m_pFreeNodes)) ? S_OK : E_FAIL;
}

HRESULT CXMLMgr::RemoveElement(XMLNode pElementToRemove) {
    if (!passes(bool(pElementToRemove), kRemoveElementElement)) {
        return E_FAIL;
    }
    XMLNode parent = handle(parentOf(node(pElementToRemove), node(m_pFreeNodes)));
    if (!passes(bool(parent), kRemoveElementParent)) {
        return E_FAIL;
    }
    return RemoveChild(pElementToRemove, parent);
}

// --- Navigation --------------------------------------------------------------------------

std::u16string CXMLMgr::GetNodeName(XMLNode pNode) const {
    if (!passes(bool(pNode), kGetNodeNameNode)) {
        return std::u16string();
    }
    pugi::xml_node target = node(pNode);
    switch (target.type()) {
        case pugi::node_pcdata:
            return u"#text";
        case pugi::node_cdata:
            return u"#cdata-section";
        case pugi::node_comment:
            return u"#comment";
        case pugi::node_document:
            return u"#document";
        default:
            return common::utf8ToUtf16(target.name());
    }
}

std::u16string CXMLMgr::GetElementText(XMLNode pElement) const {
    if (!passes(bool(pElement), kGetElementTextElement)) {
        return std::u16string();
    }
    return common::utf8ToUtf16(textOf(node(pElement), node(m_pFreeNodes)));
}

std::u16string CXMLMgr::GetNodeText(XMLNode pNode) const {
    if (!passes(bool(pNode), kGetNodeTextNode)) {
        return std::u16string();
    }
    return common::utf8ToUtf16(textOf(node(pNode), node(m_pFreeNodes)));
}

XMLNode CXMLMgr::GetFirstChild(XMLNode pNode) const {
    if (!passes(bool(pNode), kGetFirstChildNode)) {
        return XMLNode();
    }
    return handle(firstChild(node(pNode), node(m_pFreeNodes)));
}

XMLNode CXMLMgr::GetLastChild(XMLNode pNode) const {
    if (!passes(bool(pNode), kGetLastChildNode)) {
        return XMLNode();
    }
    return handle(lastChild(node(pNode), node(m_pFreeNodes)));
}

XMLNode CXMLMgr::GetRootFirstChild() const {
    if (!passes(bool(m_pXMLRoot), kGetRootFirstChildRoot)) {
        return XMLNode();
    }
    return handle(firstChild(node(m_pXMLRoot), node(m_pFreeNodes)));
}

XMLNode CXMLMgr::GetRootLastChild() const {
    if (!passes(bool(m_pXMLRoot), kGetRootLastChildRoot)) {
        return XMLNode();
    }
    return handle(lastChild(node(m_pXMLRoot), node(m_pFreeNodes)));
}

XMLNode CXMLMgr::GetNextSibling(XMLNode pNode) const {
    if (!passes(bool(pNode), kGetNextSiblingNode)) {
        return XMLNode();
    }
    return handle(nextSibling(node(pNode), node(m_pFreeNodes)));
}

XMLNode CXMLMgr::GetParent(XMLNode pElement) const {
    if (!passes(bool(pElement), kGetParentElement)) {
        return XMLNode();
    }
    return handle(parentOf(node(pElement), node(m_pFreeNodes)));
}

XMLNodeList CXMLMgr::GetChildNodes(XMLNode pNode) const {
    if (!passes(bool(pNode), kGetChildNodesNode)) {
        return XMLNodeList();
    }
    return XMLNodeList(pNode);
}

long CXMLMgr::GetNoOfChilds(XMLNodeList pList) const {
    if (!passes(bool(pList), kGetNoOfChildsList)) {
        return 0;
    }
    return childCount(node(pList.parent()), node(m_pFreeNodes));
}

XMLNode CXMLMgr::GetChild(XMLNodeList pList, long lIndex) const {
    if (!passes(bool(pList), kGetChildList) || !passes(lIndex >= 0, kGetChildIndexFrom) ||
        !passes(lIndex <= GetNoOfChilds(pList), kGetChildIndexTo)) {
        return XMLNode();
    }
    return handle(childAt(node(pList.parent()), lIndex, node(m_pFreeNodes)));
}

XMLNode CXMLMgr::GetListItem(long lIndex, XMLNodeList pList) const {
    if (!passes(lIndex >= 0, kGetListItemIndex) || !passes(bool(pList), kGetListItemList)) {
        return XMLNode();
    }
    return handle(childAt(node(pList.parent()), lIndex, node(m_pFreeNodes)));
}

// --- Files and texts ---------------------------------------------------------------------

bool CXMLMgr::LoadFile(const char16_t* lpcstrXMLFileName) {
    if (!passes(lpcstrXMLFileName != nullptr, kLoadFileName)) {
        return false;
    }
    // A file that is missing or cannot be read parses as an empty text: no document.
    std::string bytes;
    try {
        common::readWholeFile(pathOf(lpcstrXMLFileName), bytes);
    } catch (const common::FileError&) {
        bytes.clear();
    }
    return parseDocument(textOfFile(bytes));
}

HRESULT CXMLMgr::SaveFile(const char16_t* lpcstrXMLFileName) const {
    if (!passes(lpcstrXMLFileName != nullptr, kSaveFileName)) {
        return E_FAIL;
    }
    std::filesystem::path path = pathOf(lpcstrXMLFileName);
    if (!m_pXMLDoc || path.empty()) {
        return E_FAIL;
    }
    try {
        common::writeFileAtomically(path, markupOf(m_pXMLDoc->root(), node(m_pFreeNodes)));
    } catch (const common::FileError&) {
        return E_FAIL;
    }
    return S_OK;
}

bool CXMLMgr::LoadXml(std::u16string_view text) {
    if (text.starts_with(u'\uFEFF')) {
        text.remove_prefix(1);
    }
    return parseDocument(common::utf16ToUtf8(text));
}

XMLNode CXMLMgr::GetDocument() const {
    return m_pXMLDoc ? handle(m_pXMLDoc->root()) : XMLNode();
}

std::u16string CXMLMgr::GetXml(XMLNode pNode) const {
    if (!pNode) {
        return std::u16string();
    }
    return common::utf8ToUtf16(markupOf(node(pNode), node(m_pFreeNodes)));
}

bool CXMLMgr::IsElement(XMLNode pNode) const {
    return pNode && node(pNode).type() == pugi::node_element;
}

XMLNode CXMLMgr::NextInDocument(XMLNode pNode, XMLNode pTop) const {
    if (!pNode) {
        return XMLNode();
    }
    return handle(nextInDocument(node(pNode), node(pTop), node(m_pFreeNodes)));
}

XMLNode CXMLMgr::FindElement(XMLNode pNode, const char16_t* lpcstrName) const {
    if (!pNode || lpcstrName == nullptr) {
        return XMLNode();
    }
    const std::string name = common::utf16ToUtf8(lpcstrName);
    const pugi::xml_node top = node(pNode);
    pugi::xml_node current = firstChild(top, node(m_pFreeNodes));
    while (current) {
        if (current.type() == pugi::node_element && name == current.name()) {
            return handle(current);
        }
        current = nextInDocument(current, top, node(m_pFreeNodes));
    }
    return XMLNode();
}
