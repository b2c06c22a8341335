// The open packaging conventions over a zip: content types, relationships and part names. Shared
// by the readers of every zipped workbook format (.xlsx and its relatives, .xlsb).
#pragma once

#include "convert/read/package/ZipPackage.h"

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace cw {

struct Relationship {
    std::string id;
    std::string type;   // the full type URI
    std::string target; // as written
    bool external = false;
    std::string part;   // for an internal target: the part name it resolves to ("xl/worksheets/sheet1.xml")
};

class Relationships {
public:
    const Relationship* byId(std::string_view id) const;
    // The first relationship whose type ends in "/" + kind ("worksheet", "styles", ...): this matches
    // the transitional, strict and vendor spellings of a type alike.
    const Relationship* firstOfKind(std::string_view kind) const;
    std::vector<const Relationship*> allOfKind(std::string_view kind) const;
    const std::vector<Relationship>& all() const { return m_list; }
    bool empty() const { return m_list.empty(); }

private:
    friend class OpcPackage;
    std::vector<Relationship> m_list;
};

// The last segment of a relationship type URI: ".../relationships/worksheet" gives "worksheet".
std::string_view relationshipKind(std::string_view type);

class OpcPackage {
public:
    // Opens the zip and reads its content types (when present). Throws ReadError.
    explicit OpcPackage(std::span<const unsigned char> bytes, InflateLimits limits = {});

    ZipPackage& zip() { return m_zip; }
    bool contains(std::string_view part) const { return m_zip.contains(part); }

    // The content type of a part: its override, else the default for its extension, else "".
    std::string contentType(std::string_view part) const;

    // The relationships of a part ("" for the package's own, in _rels/.rels). A missing
    // relationship part gives none; a damaged one throws ReadError.
    Relationships relationships(std::string_view sourcePart);

    // Resolves a relationship target written in sourcePart to a part name: relative to the source's
    // folder, or absolute when it starts with "/"; "." and ".." segments are folded.
    static std::string resolveTarget(std::string_view sourcePart, std::string_view target);
    // The part name of a resolved target as the package holds it: tries the name as written, then
    // with %-escapes decoded. Returns "" when the package has no such part.
    std::string findPart(std::string_view resolved) const;

private:
    ZipPackage m_zip;
    std::map<std::string, std::string> m_overrides;        // part key -> type
    std::map<std::string, std::string> m_defaults;         // lower-case extension -> type
};

} // namespace cw
