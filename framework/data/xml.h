// A value handle on one node of a shared XML document (pugixml underneath). Copies and handles
// reached by navigation share the document, which lives as long as any handle into it. Every
// operation accepts the empty handle, the value every failing operation returns.
#pragma once

#include <memory>
#include <pugixml.hpp>
#include <string>
#include <vector>

namespace ostrel {

class XML {
public:
    XML() = default;
    XML(std::shared_ptr<pugi::xml_document> document, pugi::xml_node node);
    // A new document holding one element with that name.
    explicit XML(const std::string& rootName);

    // The root element of a document parsed from text / from the file at `path` (used as given).
    static XML parse(const std::string& text);
    static XML load(const std::string& path);

    bool isValid() const { return document_ != nullptr && !node_.empty(); }
    explicit operator bool() const { return isValid(); }

    // Navigation; only element children count as children.
    XML getParent() const;
    std::string getName() const;
    int getChildCount() const;
    bool hasChildren() const { return getChildCount() > 0; }
    std::vector<std::string> listChildren() const;
    std::vector<XML> getChildren() const;
    std::vector<XML> getChildren(const std::string& name) const;
    XML getChild(int index) const;
    // A name, an element index written in digits, or a path such as "b/1/c".
    XML getChild(const std::string& nameOrPath) const;
    XML _navigatePath(const std::string& path) const;

    // Editing. A removed child stays usable (detached) until the document dies.
    void setName(const std::string& name);
    XML addChild(const std::string& name);
    XML addChild(const XML& other);
    void removeChild(const XML& child);

    // Attributes.
    int getAttributeCount() const;
    std::vector<std::string> listAttributes() const;
    bool hasAttribute(const std::string& name) const;
    std::string getString(const std::string& name, const std::string& def = std::string()) const;
    int getInt(const std::string& name, int def = 0) const;
    float getFloat(const std::string& name, float def = 0.0f) const;
    void setString(const std::string& name, const std::string& value);
    void setInt(const std::string& name, int value);
    void setFloat(const std::string& name, float value);

    // Text content: the node's first text or CDATA child.
    std::string getContent(const std::string& def = std::string()) const;
    int getIntContent(int def = 0) const;
    float getFloatContent(float def = 0.0f) const;
    void setContent(const std::string& text);
    void setIntContent(int value);
    void setFloatContent(float value);

    // The node's subtree as text: on one line for a negative indent, else one node per line.
    std::string format(int indent) const;
    std::string toString() const { return format(-1); }
    // Writes the whole document, tab-indented with a declaration, to `path` (used as given).
    bool save(const std::string& path) const;

private:
    XML handle(pugi::xml_node node) const { return node ? XML(document_, node) : XML(); }
    pugi::xml_attribute attribute_for_write(const std::string& name);

    std::shared_ptr<pugi::xml_document> document_;
    pugi::xml_node node_;
};

// XML::load of a data file name; logs an error when nothing valid was read.
XML loadXML(const std::string& path);
XML parseXML(const std::string& text);
// Writes the handle's subtree (format(indent)) to a data file name.
void saveXML(const XML& xml, const std::string& path, int indent = 2);

}  // namespace ostrel
