/*
 * Builds an in-memory tree of a chart part's elements that are in the chart or drawing namespace,
 * from event-driven parsing of a stream or a string. TreeHandler gets start and end events and
 * appends each kept element as the last child of the element that is currently open. It tracks
 * open elements with parallel stacks of node pointers and parse depths. ChartNode lookups then
 * search a node's children linearly by namespace and local name. Limits cap the total element
 * count, which throws, and the points per parent, which are skipped and flagged.
 */
#include "convert/read/excel/ChartTree.h"
#include "convert/read/base/ReadError.h"

namespace cw::excel {

// Returns the first chart-namespace child with that local name, or null, so later duplicates are
// never reached.
const ChartNode* ChartNode::child(std::string_view name) const
{
    for (const ChartNode& c : children) {
        if (c.ns == xml::Ns::Chart && c.local == name)
            return &c;
    }
    return nullptr;
}

const ChartNode* ChartNode::drawingChild(std::string_view name) const
{
    for (const ChartNode& c : children) {
        if (c.ns == xml::Ns::Drawing && c.local == name)
            return &c;
    }
    return nullptr;
}

std::string_view ChartNode::attr(std::string_view name) const
{
    for (const auto& [n, v] : attributes) {
        if (n == name)
            return v;
    }
    // A missing attribute gives an empty view, just as an empty value does.
    return {};
}

std::string_view ChartNode::childVal(std::string_view name) const
{
    const ChartNode* c = child(name);
    // Empty when either the named child or its "val" attribute is missing.
    return c ? c->attr("val") : std::string_view();
}

namespace {

// Elements whose text is their content.
bool isLeafText(const xml::StartTag& tag)
{
    if (tag.ns == xml::Ns::Chart)
        return tag.local == "v" || tag.local == "f" || tag.local == "formatCode";
    return tag.ns == xml::Ns::Drawing && tag.local == "t";
}

class TreeHandler final : public xml::Handler {
public:
    TreeHandler(ChartTree& tree, const ChartTreeLimits& limits) : m_tree(tree), m_limits(limits) {}

    xml::Want startElement(const xml::StartTag& tag) override
    {
        // Returning Skip drops the element together with its whole subtree.
        if (tag.ns != xml::Ns::Chart && tag.ns != xml::Ns::Drawing)
            return xml::Want::Skip;
        if (tag.ns == xml::Ns::Chart && tag.local == "extLst")
            return xml::Want::Skip;
        ChartNode* parent = m_stack.empty() ? nullptr : m_stack.back();
        // With a limit of 2, a third pt under one parent is skipped and pointsClamped is set;
        // skipped points never count toward the element limit.
        if (parent && tag.ns == xml::Ns::Chart && tag.local == "pt") {
            if (parent->children.size() >= m_limits.pointsPerCache) {
                m_tree.pointsClamped = true;
                return xml::Want::Skip;
            }
        }
        // The count is raised before the check, so the limit-th element is kept and the next one
        // throws.
        if (++m_count > m_limits.elements)
            throw ReadError(FailureReason::TooLarge, "the chart holds too many elements");
        ChartNode* node;
        if (!parent) {
            node = &m_tree.root;
        } else {
            parent->children.emplace_back();
            node = &parent->children.back();
        }
        node->ns = tag.ns;
        node->local.assign(tag.local);
        for (const xml::Attribute& a : tag.attributes()) {
            // Only attributes with no namespace are kept.
            if (a.ns == xml::Ns::None)
                node->attributes.emplace_back(std::string(a.local), std::string(a.value));
        }
        m_stack.push_back(node);
        m_depths.push_back(tag.depth);
        // Leaf elements ask for their text, which endElement stores on the node.
        return isLeafText(tag) ? xml::Want::Text : xml::Want::Children;
    }

    void endElement(const xml::EndTag& tag) override
    {
        // Matching depths ties this end to the top open node, so the ends of skipped elements
        // leave both stacks untouched.
        if (m_stack.empty() || m_depths.back() != tag.depth)
            return; // the end of a skipped element
        m_stack.back()->text.assign(tag.text);
        m_stack.pop_back();
        m_depths.pop_back();
    }

private:
    ChartTree& m_tree;
    const ChartTreeLimits& m_limits;
    // Parents only ever grow at their end while a child is open, so pointers to the open chain stay
    // valid: each one is the last child of the one before.
    std::vector<ChartNode*> m_stack;
    std::vector<int> m_depths;
    uint64_t m_count = 0;
};

} // namespace

ChartTree readChartTree(PartStream& stream, const ChartTreeLimits& limits)
{
    ChartTree tree;
    TreeHandler handler(tree, limits);
    xml::parsePart(stream, handler);
    return tree;
}

ChartTree readChartTreeText(std::string_view text, const std::string& partName, const ChartTreeLimits& limits)
{
    ChartTree tree;
    TreeHandler handler(tree, limits);
    xml::parseText(text, partName, handler);
    return tree;
}

} // namespace cw::excel
