#pragma once
// The XML document manager: the one class through which both the desktop and the device
// library build, parse, walk and serialise exchange documents. It holds one document at a
// time, that document's root element and the element added last, and guards each
// operation with checks of its arguments that report to the debugging output.

#include <memory>
#include <string>
#include <string_view>

#include "common/Status.h"

namespace pugi {
struct xml_node_struct;
class xml_document;
}  // namespace pugi

// A node of the manager's current document, or none. Handles are plain values: copying
// one costs nothing and "releasing" one is a no-op. A handle stays valid until the manager
// drops its document (CreateDocument, LoadFile, LoadXml, ReleaseAll, destruction). Nodes
// removed from the tree stay alive until then as free-standing nodes, except a parsed
// declaration, which can stand nowhere but in the document and is destroyed.
class XMLNode {
public:
    XMLNode() = default;
    explicit XMLNode(pugi::xml_node_struct* node) : node_(node) {}

    explicit operator bool() const { return node_ != nullptr; }
    friend bool operator==(XMLNode, XMLNode) = default;

    pugi::xml_node_struct* internal_object() const { return node_; }

private:
    pugi::xml_node_struct* node_ = nullptr;
};

// The live list of one node's children: it always shows the node's current children.
class XMLNodeList {
public:
    XMLNodeList() = default;
    explicit XMLNodeList(XMLNode parent) : parent_(parent) {}

    explicit operator bool() const { return static_cast<bool>(parent_); }
    friend bool operator==(XMLNodeList, XMLNodeList) = default;

    XMLNode parent() const { return parent_; }

private:
    XMLNode parent_;
};

// What a manager needs from the thread's component-model apartment: the device library
// hands in its own, the desktop none. A failed initialize() is never undone.
class ComApartment {
public:
    virtual ~ComApartment() = default;
    virtual common::HRESULT initialize() = 0;
    virtual void uninitialize() = 0;
};

class CXMLMgr {
public:
    // Initialises `apartment` (when given) for the manager's lifetime.
    explicit CXMLMgr(ComApartment* apartment = nullptr);
    // ReleaseAll, then uninitialises the apartment if the constructor initialised it.
    virtual ~CXMLMgr();

    CXMLMgr(const CXMLMgr&) = delete;
    CXMLMgr& operator=(const CXMLMgr&) = delete;

    // Drops whatever the manager held and starts a fresh, empty document.
    common::HRESULT CreateDocument();
    // Drops the document, the root and the last element.
    void ReleaseAll();

    // Building. A null lpcstrText means no text; a null name, or a missing node where one is
    // required, writes a diagnostic and fails. Element names must be XML names.
    common::HRESULT AddVersionInstruction();
    common::HRESULT CreateRoot(const char16_t* lpcstrRootName, const char16_t* lpcstrText);
    XMLNode CreateElement(const char16_t* lpcstrRootName);
    // Succeeds whenever the element was created, even if it could not be appended; the
    // element becomes the last element either way.
    common::HRESULT AddElement(const char16_t* lpcstrElementName, const char16_t* lpcstrText,
                               XMLNode pParent, bool bAppend);
    // An element's children are replaced by one text node (none for an empty text); a
    // text, comment or processing instruction takes the text as its value.
    common::HRESULT SetText(const char16_t* lpcstrText, XMLNode pNode);
    common::HRESULT AppendChild(XMLNode pChild, XMLNode pParent);
    // Inserts before `pRefNode`, or at the end when it is none; `pParent` none means the root.
    common::HRESULT InsertBefore(XMLNode pNewNode, XMLNode pRefNode, XMLNode pParent);
    common::HRESULT AddComment(const char16_t* lpcstrComment);
    // Appends a text node to `pParent` when `pXMLDoc` is the manager's document node.
    void AddTextNode(XMLNode pXMLDoc, const char16_t* lpcstrText, XMLNode pParent);
    common::HRESULT ReplaceElement(XMLNode pNewElement, XMLNode pOldElement, XMLNode pParent);
    common::HRESULT RemoveChild(XMLNode pElementToRemove, XMLNode pParent);
    common::HRESULT RemoveElement(XMLNode pElementToRemove);

    // Navigation. Results are none, empty or 0 when a check fails.
    XMLNode GetRoot() const { return m_pXMLRoot; }
    XMLNode GetLastElement() const { return m_pLastElement; }
    // The DOM's node name: the tag name, "#text", "#cdata-section", "#comment",
    // "#document", or a processing instruction's target ("xml" for the declaration).
    std::u16string GetNodeName(XMLNode pNode) const;
    // The text of the node and of all its descendants, run together.
    std::u16string GetElementText(XMLNode pElement) const;
    std::u16string GetNodeText(XMLNode pNode) const;
    XMLNode GetFirstChild(XMLNode pNode) const;
    XMLNode GetLastChild(XMLNode pNode) const;
    XMLNode GetRootFirstChild() const;
    XMLNode GetRootLastChild() const;
    XMLNode GetNextSibling(XMLNode pNode) const;
    // None for the document node and for free-standing nodes.
    XMLNode GetParent(XMLNode pElement) const;
    XMLNodeList GetChildNodes(XMLNode pNode) const;
    long GetNoOfChilds(XMLNodeList pList) const;
    // Index equal to the count gives none without a diagnostic.
    XMLNode GetChild(XMLNodeList pList, long lIndex) const;
    XMLNode GetListItem(long lIndex, XMLNodeList pList) const;

    // Files: UTF-8, or UTF-16 with a byte-order mark, in; UTF-8 out. A file that cannot be
    // read or is not well-formed leaves an empty document and gives false.
    bool LoadFile(const char16_t* lpcstrXMLFileName);
    // Writes the whole document (its declaration included) in one step: the file is either
    // replaced completely or left as it was.
    common::HRESULT SaveFile(const char16_t* lpcstrXMLFileName) const;

    // Parses `text` into a fresh document whose document element becomes the root; false,
    // with an empty document, when the text is not well-formed.
    bool LoadXml(std::u16string_view text);
    // The document node itself, so that a reader can take the document's first node.
    XMLNode GetDocument() const;
    // The markup of `pNode` alone: no declaration, no whitespace between elements, markup
    // characters escaped, an element without children as <Name/>.
    std::u16string GetXml(XMLNode pNode) const;
    // Whether `pNode` is an element: a processing instruction reports its target as its
    // name, so a name alone does not tell.
    bool IsElement(XMLNode pNode) const;
    // The node after `pNode` in document order among the descendants of `pTop`: its first
    // child, else the next sibling of it or of its nearest ancestor below `pTop` that has
    // one; none after the last, and none for no `pNode`. Starting from `pTop` itself walks
    // all of its descendants. A loop, not a recursion, so a deeply nested document from
    // outside cannot exhaust the stack.
    XMLNode NextInDocument(XMLNode pNode, XMLNode pTop) const;
    // The first element named `lpcstrName` below `pNode` in document order (`pNode` itself
    // not included); none when there is none. The walk is a loop, not a recursion, so a
    // deeply nested document from outside cannot exhaust the stack.
    XMLNode FindElement(XMLNode pNode, const char16_t* lpcstrName) const;

private:
    bool adoptDocument(std::unique_ptr<pugi::xml_document> document);
    bool parseDocument(std::string_view utf8);

    std::unique_ptr<pugi::xml_document> m_pXMLDoc;
    XMLNode m_pXMLRoot;
    XMLNode m_pLastElement;
    // The hidden element that holds the document's free-standing nodes (see XMLMgr.cpp).
    XMLNode m_pFreeNodes;
    ComApartment* m_pApartment = nullptr;
    bool m_bApartmentInitialized = false;
};
