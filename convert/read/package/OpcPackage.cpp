#include "convert/read/package/OpcPackage.h"

#include "convert/read/base/HexDigit.h"
#include "convert/read/base/ReadError.h"
#include "convert/read/base/Salvage.h"
#include "convert/read/package/XmlStream.h"
#include "core/base/AsciiCase.h"

namespace cw {

namespace {

class ContentTypesHandler final : public xml::Handler {
public:
    ContentTypesHandler(std::map<std::string, std::string>& overrides, std::map<std::string, std::string>& defaults)
        : m_overrides(overrides), m_defaults(defaults)
    {
    }
    xml::Want startElement(const xml::StartTag& tag) override
    {
        if (tag.depth == 2 && tag.local == "Override") {
            const auto part = tag.attr("PartName");
            const auto type = tag.attr("ContentType");
            if (part && type)
                m_overrides.emplace(ZipPackage::partKey(*part), std::string(*type));
        } else if (tag.depth == 2 && tag.local == "Default") {
            const auto ext = tag.attr("Extension");
            const auto type = tag.attr("ContentType");
            if (ext && type)
                m_defaults.emplace(lowerAscii(*ext), std::string(*type));
        }
        return tag.depth >= 2 ? xml::Want::Skip : xml::Want::Children;
    }
    void endElement(const xml::EndTag&) override {}

private:
    std::map<std::string, std::string>& m_overrides;
    std::map<std::string, std::string>& m_defaults;
};

class RelationshipsHandler final : public xml::Handler {
public:
    explicit RelationshipsHandler(std::vector<Relationship>& list) : m_list(list) {}
    xml::Want startElement(const xml::StartTag& tag) override
    {
        if (tag.depth == 2 && tag.local == "Relationship") {
            Relationship r;
            r.id = tag.attr("Id").value_or("");
            r.type = tag.attr("Type").value_or("");
            r.target = tag.attr("Target").value_or("");
            r.external = tag.attr("TargetMode").value_or("") == "External";
            m_list.push_back(std::move(r));
        }
        return tag.depth >= 2 ? xml::Want::Skip : xml::Want::Children;
    }
    void endElement(const xml::EndTag&) override {}

private:
    std::vector<Relationship>& m_list;
};


std::string percentDecoded(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            const int hi = hexDigitValue(text[i + 1]), lo = hexDigitValue(text[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out.push_back(static_cast<char>(hi * 16 + lo));
                i += 2;
                continue;
            }
        }
        out.push_back(text[i]);
    }
    return out;
}

} // namespace

std::string_view relationshipKind(std::string_view type)
{
    const size_t slash = type.rfind('/');
    return slash == std::string_view::npos ? type : type.substr(slash + 1);
}

const Relationship* Relationships::byId(std::string_view id) const
{
    for (const Relationship& r : m_list) {
        if (r.id == id)
            return &r;
    }
    return nullptr;
}

const Relationship* Relationships::firstOfKind(std::string_view kind) const
{
    for (const Relationship& r : m_list) {
        if (relationshipKind(r.type) == kind)
            return &r;
    }
    return nullptr;
}

std::vector<const Relationship*> Relationships::allOfKind(std::string_view kind) const
{
    std::vector<const Relationship*> out;
    for (const Relationship& r : m_list) {
        if (relationshipKind(r.type) == kind)
            out.push_back(&r);
    }
    return out;
}

OpcPackage::OpcPackage(std::span<const unsigned char> bytes, InflateLimits limits) : m_zip(bytes, limits)
{
    if (m_zip.contains("[Content_Types].xml")) {
        ContentTypesHandler handler(m_overrides, m_defaults);
        salvage::tolerate([&] { xml::parsePart(*m_zip.open("[Content_Types].xml"), handler); },
                          "the content types are damaged: those after the damage were not read");
    }
}

std::string OpcPackage::contentType(std::string_view part) const
{
    const auto it = m_overrides.find(ZipPackage::partKey(part));
    if (it != m_overrides.end())
        return it->second;
    const size_t dot = part.rfind('.');
    const size_t slash = part.find_last_of("/\\");
    if (dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash)) {
        const auto d = m_defaults.find(lowerAscii(part.substr(dot + 1)));
        if (d != m_defaults.end())
            return d->second;
    }
    return {};
}

Relationships OpcPackage::relationships(std::string_view sourcePart)
{
    std::string relsPart;
    const size_t slash = sourcePart.find_last_of("/\\");
    if (sourcePart.empty())
        relsPart = "_rels/.rels";
    else if (slash == std::string_view::npos)
        relsPart = "_rels/" + std::string(sourcePart) + ".rels";
    else
        relsPart = std::string(sourcePart.substr(0, slash + 1)) + "_rels/" + std::string(sourcePart.substr(slash + 1))
                   + ".rels";
    Relationships result;
    if (!m_zip.contains(relsPart))
        return result;
    RelationshipsHandler handler(result.m_list);
    salvage::tolerate([&] { xml::parsePart(*m_zip.open(relsPart), handler); },
                      "the relationship part " + relsPart + " is damaged: the links after the damage were not read");
    for (Relationship& r : result.m_list) {
        if (!r.external)
            r.part = findPart(resolveTarget(sourcePart, r.target));
    }
    return result;
}

std::string OpcPackage::resolveTarget(std::string_view sourcePart, std::string_view target)
{
    // A target is a URI reference: drop a fragment, and treat "\" as "/" as Windows writers do.
    const size_t hash = target.find('#');
    if (hash != std::string_view::npos)
        target = target.substr(0, hash);
    std::string path;
    if (!target.empty() && (target[0] == '/' || target[0] == '\\')) {
        path = std::string(target);
    } else {
        const size_t slash = sourcePart.find_last_of("/\\");
        if (slash != std::string_view::npos)
            path = std::string(sourcePart.substr(0, slash + 1));
        path += target;
    }
    std::vector<std::string> segments;
    size_t pos = 0;
    while (pos <= path.size()) {
        size_t next = path.find_first_of("/\\", pos);
        if (next == std::string::npos)
            next = path.size();
        const std::string segment = path.substr(pos, next - pos);
        if (segment == "..") {
            if (!segments.empty())
                segments.pop_back();
        } else if (!segment.empty() && segment != ".") {
            segments.push_back(segment);
        }
        pos = next + 1;
    }
    std::string out;
    for (const std::string& s : segments) {
        if (!out.empty())
            out += '/';
        out += s;
    }
    return out;
}

std::string OpcPackage::findPart(std::string_view resolved) const
{
    if (resolved.empty())
        return {};
    if (auto name = m_zip.storedName(resolved))
        return *name;
    if (resolved.find('%') != std::string_view::npos) {
        if (auto name = m_zip.storedName(percentDecoded(resolved)))
            return *name;
    }
    return {};
}

} // namespace cw
