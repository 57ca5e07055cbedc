/*
 * Wraps pugixml in handles that pair a node with shared ownership of its document, so a node's
 * memory lasts as long as some handle to it. Calls on an invalid handle return defaults or do
 * nothing, which lets lookups be chained and checked once at the end. Removed elements are parked
 * in a hidden holder inside the document, which `getParent` and `save` conceal. Printing passes
 * through a writer that keeps carriage returns intact, after CDATA sections that contain one have
 * been turned into text in a copy.
 */
#include "framework/data/xml.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <utility>

#include "framework/api/save_target.h"
#include "framework/console/console.h"
#include "framework/data/data_files.h"
#include "framework/data/number_text.h"

namespace ostrel {
namespace {

// Collects printed XML into a string. pugixml prints a carriage return in text as it is, and a read
// turns it into a line feed, so it is written as a character reference instead. Attribute values are
// escaped by pugixml itself, and CDATA sections holding one are made text first (printable_copy).
class xml_writer_string : public pugi::xml_writer {
public:
    std::string result;
    // pugixml may deliver the output in several chunks. Each byte is judged by itself, so it does
    // not matter where a chunk ends.
    void write(const void* data, size_t size) override {
        const char* text = static_cast<const char*>(data);
        for (size_t i = 0; i < size; ++i) {
            if (text[i] == '\r') {
                result += "&#13;";
            } else {
                result += text[i];
            }
        }
    }
};

bool has_cdata_with_cr(pugi::xml_node node) {
    if (node.type() == pugi::node_cdata && std::strchr(node.value(), '\r') != nullptr) return true;
    for (pugi::xml_node child : node.children()) {
        if (has_cdata_with_cr(child)) return true;
    }
    return false;
}

// Turns every CDATA section below node into text with the same characters.
void cdata_to_text(pugi::xml_node node) {
    for (pugi::xml_node child = node.first_child(); child;) {
        // The next sibling is fetched first because `remove_child` destroys the node it would be
        // reached from.
        const pugi::xml_node next = child.next_sibling();
        if (child.type() == pugi::node_cdata) {
            // The text node goes in before the section is removed, since the section supplies both
            // its place and its value.
            node.insert_child_before(pugi::node_pcdata, child).set_value(child.value());
            node.remove_child(child);
        } else {
            cdata_to_text(child);
        }
        child = next;
    }
}

// A copy of node's subtree in `copy` with CDATA sections as text, when one of them holds a carriage
// return (a section cannot escape it); otherwise node itself.
pugi::xml_node printable_copy(pugi::xml_node node, pugi::xml_document& copy) {
    // In the usual case nothing is copied. Otherwise the returned node lives in `copy`, which the
    // caller must keep until printing is done.
    if (!has_cdata_with_cr(node)) return node;
    pugi::xml_node copied = copy.append_copy(node);
    cdata_to_text(copy);
    return copied;
}

// Removed subtrees are moved under this element, a child of the document node after the root,
// so handles into them stay valid. The name cannot come from parsed XML.
constexpr const char* kDetachedHolder = "#detached";

// The parent is checked too, so an element of that name deeper in the tree does not count.
bool is_detached_holder(pugi::xml_node node) {
    return node.type() == pugi::node_element && node.parent().type() == pugi::node_document &&
           std::strcmp(node.name(), kDetachedHolder) == 0;
}

// Without `create` the result is a null node when nothing has been removed yet, so a const caller
// does not alter the document. A document gets its holder once, on the first removal.
pugi::xml_node detached_holder(pugi::xml_document& document, bool create) {
    for (pugi::xml_node child : document.children()) {
        if (is_detached_holder(child)) return child;
    }
    if (!create) return pugi::xml_node();
    pugi::xml_node holder = document.append_child(pugi::node_element);
    holder.set_name(kDetachedHolder);
    return holder;
}

// Signs are not digits, so "-1" is looked up as a name, not as an index.
bool all_digits(const std::string& text) {
    if (text.empty()) return false;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

// A string of decimal digits as an int; false when it does not fit.
bool digits_to_int(const std::string& text, int& value) {
    // `from_chars` reports overflow instead of wrapping, and the end check requires the whole text
    // to be used.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 10);
    return ec == std::errc() && end == text.data() + text.size();
}

pugi::xml_node element_child(pugi::xml_node node, int index) {
    if (index < 0) return pugi::xml_node();
    for (pugi::xml_node child : node.children()) {
        // The index falls only on elements, because the type is tested first. In
        // <a>text<b/><c/></a>, index 1 passes over the text, drops to 0 at b and returns c.
        if (child.type() == pugi::node_element && index-- == 0) return child;
    }
    return pugi::xml_node();
}

XML parse_into(std::shared_ptr<pugi::xml_document> document, const pugi::xml_parse_result& result,
               const std::string& failure) {
    // On failure the document is dropped along with whatever pugixml had built of it, and the
    // handle returned is empty.
    if (!result) {
        warning(failure, result.description());
        return XML();
    }
    // The document element: CDATA or text before it is not the root.
    pugi::xml_node root = document->document_element();
    // Moving the shared pointer leaves the document at its address, so `root` stays valid.
    return XML(std::move(document), root);
}

}  // namespace

XML::XML(std::shared_ptr<pugi::xml_document> document, pugi::xml_node node)
    : document_(std::move(document)), node_(node) {}

XML::XML(const std::string& rootName) : document_(std::make_shared<pugi::xml_document>()) {
    node_ = document_->append_child(rootName.c_str());
}

// The text is passed as a C string, so reading stops at the first zero byte.
XML XML::parse(const std::string& text) {
    auto document = std::make_shared<pugi::xml_document>();
    const pugi::xml_parse_result result = document->load_string(text.c_str(), pugi::parse_default);
    return parse_into(std::move(document), result, "XML::parse failed: ");
}

// The path is used as given; `loadXML` resolves it first.
XML XML::load(const std::string& path) {
    auto document = std::make_shared<pugi::xml_document>();
    const pugi::xml_parse_result result = document->load_file(path.c_str(), pugi::parse_default, pugi::encoding_auto);
    return parse_into(std::move(document), result, "XML::load failed for '" + path + "': ");
}

// ---- navigation ----

XML XML::getParent() const {
    if (!isValid()) return XML();
    const pugi::xml_node parent = node_.parent();
    // Both the root and a removed element report no parent, so callers never get a handle to the
    // document node or the holder.
    if (parent.type() == pugi::node_document || is_detached_holder(parent)) return XML();
    return handle(parent);
}

std::string XML::getName() const { return isValid() ? node_.name() : ""; }

// Counts elements only, as `element_child` does, so valid indexes for `getChild` run from 0 to one
// less than this.
int XML::getChildCount() const {
    if (!isValid()) return 0;
    int count = 0;
    for (pugi::xml_node child : node_.children()) count += child.type() == pugi::node_element ? 1 : 0;
    return count;
}

std::vector<std::string> XML::listChildren() const {
    std::vector<std::string> names;
    if (!isValid()) return names;
    for (pugi::xml_node child : node_.children()) {
        if (child.type() == pugi::node_element) names.emplace_back(child.name());
    }
    return names;
}

std::vector<XML> XML::getChildren() const {
    std::vector<XML> children;
    if (!isValid()) return children;
    for (pugi::xml_node child : node_.children()) {
        if (child.type() == pugi::node_element) children.push_back(handle(child));
    }
    return children;
}

std::vector<XML> XML::getChildren(const std::string& name) const {
    std::vector<XML> children;
    if (!isValid()) return children;
    for (pugi::xml_node child : node_.children(name.c_str())) {
        if (child.type() == pugi::node_element) children.push_back(handle(child));
    }
    return children;
}

XML XML::getChild(int index) const { return isValid() ? handle(element_child(node_, index)) : XML(); }

// The string is read as a path if it has a slash, as an index if it is all digits, and otherwise
// as a name. No valid name is lost to the index, since XML names cannot begin with a digit. An
// index too large for an int gives an invalid handle.
XML XML::getChild(const std::string& nameOrPath) const {
    if (!isValid()) return XML();
    if (nameOrPath.find('/') != std::string::npos) return _navigatePath(nameOrPath);
    if (all_digits(nameOrPath)) {
        int index = 0;
        return digits_to_int(nameOrPath, index) ? getChild(index) : XML();
    }
    if (nameOrPath.empty()) return XML();
    return handle(node_.child(nameOrPath.c_str()));
}

// Each segment is an index or a name, applied to the element reached so far: "a/1/b" takes child
// a, its second child element, then that one's b. Empty segments are skipped, so "/a//b/" equals
// "a/b" and "/" gives this node.
XML XML::_navigatePath(const std::string& path) const {
    if (!isValid()) return XML();
    pugi::xml_node current = node_;
    size_t start = 0;
    // The last segment sets `start` to one past the size, which ends the loop.
    while (start <= path.size()) {
        size_t slash = path.find('/', start);
        if (slash == std::string::npos) slash = path.size();
        const std::string segment = path.substr(start, slash - start);
        start = slash + 1;
        if (segment.empty()) continue;
        if (all_digits(segment)) {
            int index = 0;
            if (!digits_to_int(segment, index)) return XML();
            current = element_child(current, index);
        } else {
            current = current.child(segment.c_str());
        }
        if (!current) return XML();
    }
    return handle(current);
}

// ---- editing ----

void XML::setName(const std::string& name) {
    if (isValid()) node_.set_name(name.c_str());
}

XML XML::addChild(const std::string& name) {
    if (!isValid()) return XML();
    // A refused child still carries the document, with a null node.
    return XML(document_, node_.append_child(name.c_str()));
}

// Adds a deep copy, so `other` may belong to another document and later changes to it do not show
// here. The returned handle points to the copy.
XML XML::addChild(const XML& other) {
    if (!isValid() || !other.isValid()) return XML();
    return handle(node_.append_copy(other.node_));
}

// Only a direct child is removed; a deeper descendant or a foreign node is ignored. The child's
// handle can still be read afterwards, and its memory is kept until the document goes.
void XML::removeChild(const XML& child) {
    if (!isValid() || !child.isValid() || child.node_.parent() != node_) return;
    // Moved aside rather than freed: other handles may still point into the subtree.
    detached_holder(*document_, true).append_move(child.node_);
}

// ---- attributes ----

int XML::getAttributeCount() const {
    if (!isValid()) return 0;
    int count = 0;
    for (pugi::xml_attribute attribute : node_.attributes()) {
        (void)attribute;
        ++count;
    }
    return count;
}

std::vector<std::string> XML::listAttributes() const {
    std::vector<std::string> names;
    if (!isValid()) return names;
    for (pugi::xml_attribute attribute : node_.attributes()) names.emplace_back(attribute.name());
    return names;
}

bool XML::hasAttribute(const std::string& name) const { return isValid() && node_.attribute(name.c_str()); }

// The default is for a missing attribute only; one that is present but empty gives "".
std::string XML::getString(const std::string& name, const std::string& def) const {
    const pugi::xml_attribute attribute = isValid() ? node_.attribute(name.c_str()) : pugi::xml_attribute();
    return attribute ? attribute.as_string() : def;
}

// An attribute that is present but holds no number gives 0, not the default.
int XML::getInt(const std::string& name, int def) const {
    const pugi::xml_attribute attribute = isValid() ? node_.attribute(name.c_str()) : pugi::xml_attribute();
    return attribute ? attribute.as_int() : def;
}

// Read through the framework's own conversion: pugixml's uses strtod, which follows the C locale.
float XML::getFloat(const std::string& name, float def) const {
    const pugi::xml_attribute attribute = isValid() ? node_.attribute(name.c_str()) : pugi::xml_attribute();
    return attribute ? number_text::read_float(attribute.value()) : def;
}

// Reusing an existing attribute avoids duplicates and keeps its position. The node is not checked
// here; the setters do that before calling.
pugi::xml_attribute XML::attribute_for_write(const std::string& name) {
    pugi::xml_attribute attribute = node_.attribute(name.c_str());
    return attribute ? attribute : node_.append_attribute(name.c_str());
}

void XML::setString(const std::string& name, const std::string& value) {
    if (isValid()) attribute_for_write(name).set_value(value.c_str());
}

void XML::setInt(const std::string& name, int value) {
    if (isValid()) attribute_for_write(name).set_value(value);
}

void XML::setFloat(const std::string& name, float value) {
    if (isValid()) attribute_for_write(name).set_value(number_text::write_float(value).c_str());
}

// ---- content ----

std::string XML::getContent(const std::string& def) const {
    // The default also replaces empty text, unlike in `getString`. Only the first text or CDATA
    // child is read, so "a<b/>c" gives "a".
    if (!isValid()) return def;
    const pugi::xml_text text = node_.text();
    return text && *text.get() != '\0' ? std::string(text.get()) : def;
}

int XML::getIntContent(int def) const { return isValid() ? node_.text().as_int(def) : def; }

float XML::getFloatContent(float def) const {
    if (!isValid()) return def;
    const pugi::xml_text text = node_.text();
    return text ? number_text::read_float(text.get()) : def;
}

// Changes the first text child or adds one if there is none; child elements stay.
void XML::setContent(const std::string& text) {
    if (isValid()) node_.text().set(text.c_str());
}

void XML::setIntContent(int value) {
    if (isValid()) node_.text().set(value);
}

void XML::setFloatContent(float value) {
    if (isValid()) node_.text().set(number_text::write_float(value).c_str());
}

// ---- output ----

std::string XML::format(int indent) const {
    // A negative indent prints on one line without added spaces. Zero still breaks lines but does
    // not indent them.
    if (!isValid()) return "";
    xml_writer_string writer;
    // Declared before `node`, which may point into it.
    pugi::xml_document copy;
    const pugi::xml_node node = printable_copy(node_, copy);
    if (indent < 0) {
        node.print(writer, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_auto, 0);
    } else {
        const std::string indent_text(static_cast<size_t>(indent), ' ');
        node.print(writer, indent_text.c_str(), pugi::format_indent | pugi::format_no_declaration, pugi::encoding_auto,
                   0);
    }
    return writer.result;
}

bool XML::save(const std::string& path) const {
    if (!isValid()) return false;
    // Removed subtrees are not part of the document as written.
    const pugi::xml_node holder = detached_holder(*document_, false);
    // The document is copied child by child without the holder. If nothing was removed, `holder`
    // is null and equals none of the children.
    pugi::xml_document visible;
    for (pugi::xml_node child : document_->children()) {
        if (child != holder) visible.append_copy(child);
    }
    // This is already a private copy, so its sections can be converted in place.
    if (has_cdata_with_cr(visible)) cdata_to_text(visible);
    xml_writer_string writer;
    visible.save(writer, "\t", pugi::format_default, pugi::encoding_auto);
    std::FILE* file = open_saved_file(path);
    if (file == nullptr) return false;
    const bool written = std::fwrite(writer.result.data(), 1, writer.result.size(), file) == writer.result.size();
    // `fclose` comes first so that the file is closed even after a short write. Its result counts
    // too, because buffered bytes may fail only then.
    return std::fclose(file) == 0 && written;
}

XML loadXML(const std::string& path) {
    XML xml = XML::load(data_path(path));
    if (!xml.isValid()) error("loadXML() failed for '", path, "'");
    return xml;
}

XML parseXML(const std::string& text) { return XML::parse(text); }

// Writes just the handle's element, without a declaration, whereas `XML::save` writes the whole
// document whichever element the handle points to.
void saveXML(const XML& xml, const std::string& path, int indent) {
    const std::string text = xml.format(indent);
    // An invalid handle also formats to empty text, so validity is what decides here.
    if (text.empty() && !xml.isValid()) {
        warning("saveXML() invalid XML object, cannot save '", path, "'");
        return;
    }
    data_write_file(data_save_path(path), text);
}

}  // namespace ostrel
