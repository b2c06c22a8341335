/*
 * Packs an OdsDocument into an .ods zip package through a temporary file beside the target, which
 * replaces the target only once every part is written and synced. The mimetype goes first, then
 * content.xml, streamed after OdsContent::prepare. Next come styles.xml, built from the styles the
 * content registered, then meta.xml and settings.xml. The drawing entries follow, and last a
 * manifest listing them. Problems counted while the content is written turn into report warnings
 * only after the file is in place.
 */
#include "convert/ods/OdsWriter.h"

#include "convert/ods/OdsContent.h"
#include "convert/ods/ViewSettings.h"
#include "convert/ods/XmlWriter.h"
#include "convert/ods/ZipWriter.h"
#include "core/base/NativeFiles.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <system_error>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace cw {

namespace {

namespace fs = std::filesystem;

// Used twice: as the stored "mimetype" entry and as the media type of the manifest's root entry.
constexpr std::string_view kMimeType = "application/vnd.oasis.opendocument.spreadsheet";

// Built after content.xml has been written, so it sees every rule, page and drawing style the
// content registered. The master page "Default" laid out by pm1 is the one OdsStyles::tableStyle
// names when no other is given.
std::string styles(const OdsStyles& st, const RuleStyles& ruleStyles, const PageStyles& pages, const OdsDrawings& drawings)
{
    XmlDocument part("office:document-styles");
    XmlWriter& xml = part.xml();
    writeNamespaces(xml);
    st.writeFontFaces(xml);
    xml.start("office:styles");
    xml.start("style:default-style");
    xml.attr("style:family", "table-cell");
    xml.start("style:paragraph-properties");
    xml.attr("style:tab-stop-distance", "0.5in");
    xml.end();
    st.writeDefaultTextProperties(xml);
    xml.end();
    xml.start("style:style");
    xml.attr("style:name", "Default");
    xml.attr("style:family", "table-cell");
    st.writeDefaultStyleProperties(xml);
    xml.end();
    ruleStyles.write(xml);
    drawings.writeCommonStyles(xml);
    xml.end();
    xml.start("office:automatic-styles");
    xml.start("style:page-layout");
    xml.attr("style:name", "pm1");
    xml.start("style:page-layout-properties");
    xml.attr("style:writing-mode", "lr-tb");
    xml.end();
    xml.end();
    pages.writeAutomaticStyles(xml);
    xml.end();
    xml.start("office:master-styles");
    xml.start("style:master-page");
    xml.attr("style:name", "Default");
    xml.attr("style:page-layout-name", "pm1");
    xml.end();
    pages.writeMasterPages(xml);
    xml.end();
    return part.text();
}

// The table count includes every sheet, but cells are counted only for sheets with a book and an
// index inside it. For example, two sheets where one has no book give table-count 2 and the other
// sheet's cell total.
std::string meta(const OdsDocument& document)
{
    XmlDocument part("office:document-meta");
    XmlWriter& xml = part.xml();
    writeNamespaces(xml);
    xml.start("office:meta");
    xml.element("meta:generator", "Calderwick/0.1.0");
    uint64_t cells = 0;
    for (const OdsSheet& s : document.sheets) {
        if (s.book && s.sheetIndex < s.book->sheets.size())
            cells += s.book->sheets[s.sheetIndex].cells.size();
    }
    xml.start("meta:document-statistic");
    xml.attr("meta:table-count", static_cast<int64_t>(document.sheets.size()));
    xml.attr("meta:cell-count", static_cast<int64_t>(cells));
    return part.text();
}

// Lists the four fixed parts and then every drawing entry, folder entries included, though folders
// are not written to the zip. Only the root entry "/" carries the version.
std::string manifest(const std::vector<PackageEntry>& entries)
{
    XmlDocument part("manifest:manifest");
    XmlWriter& xml = part.xml();
    xml.attr("xmlns:manifest", "urn:oasis:names:tc:opendocument:xmlns:manifest:1.0");
    xml.attr("manifest:version", "1.3");
    const auto entry = [&](std::string_view path, std::string_view type) {
        xml.start("manifest:file-entry");
        xml.attr("manifest:full-path", path);
        if (path == "/")
            xml.attr("manifest:version", "1.3");
        xml.attr("manifest:media-type", type);
        xml.end();
    };
    entry("/", kMimeType);
    entry("content.xml", "text/xml");
    entry("styles.xml", "text/xml");
    entry("meta.xml", "text/xml");
    entry("settings.xml", "text/xml");
    for (const PackageEntry& e : entries)
        entry(e.path, e.mediaType);
    return part.text();
}

// For example, plural(1, "formula", "formulas") gives "1 formula", and a count of 0 gives "0
// formulas".
std::string plural(uint64_t n, std::string_view one, std::string_view many)
{
    return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

// A file beside the target that becomes the target only when complete.
class TempFile {
public:
    // The name is the target's file name, hidden with a leading dot, plus 8 hex digits from the
    // random device and 4 from the counter. For example, "out/book.ods" gives
    // "out/.book.ods.1a2b3c4d0005.tmp". It retries only when the name already exists (EEXIST) and
    // gives up after 32 attempts.
    explicit TempFile(const std::string& target) : m_target(target)
    {
        const fs::path t = pathFromUtf8(target);
        const fs::path folder = t.has_parent_path() ? t.parent_path() : fs::path(".");
        std::error_code ec;
        if (fs::is_directory(t, ec))
            throw WriteError("a folder of that name is in the way");
        if (!fs::is_directory(folder, ec))
            throw WriteError("the folder does not exist");
        // Shared by all instances, so two files created together differ even when the random
        // device repeats; it is masked to four hex digits.
        static std::atomic<unsigned> counter{0};
        std::random_device random;
        for (int attempt = 0; attempt < 32; ++attempt) {
            char suffix[40];
            std::snprintf(suffix, sizeof suffix, ".%08x%04x.tmp", random(), counter++ & 0xFFFFu);
            const fs::path candidate = folder / pathFromUtf8("." + utf8FromPath(t.filename()) + suffix);
            // Cleared so a failure that sets no errno is reported as EIO rather than as a stale
            // code.
            errno = 0;
            m_file = createNewFile(candidate);
            if (m_file) {
                m_path = candidate;
                std::setvbuf(m_file, nullptr, _IOFBF, 1 << 20);
                return;
            }
            if (errno != EEXIST)
                throw WriteError("the file could not be created: " + describeIoError(errno != 0 ? errno : EIO));
        }
        throw WriteError("no temporary file could be created beside it");
    }

    // The file is closed and removed unless commit finished, so a failed or abandoned write leaves
    // the target untouched.
    ~TempFile()
    {
        if (m_file)
            std::fclose(m_file);
        if (!m_path.empty()) {
            std::error_code ec;
            fs::remove(m_path, ec);
        }
    }

    std::FILE* file() const { return m_file; }

    // The order is flush, sync to disk, close, and only then replace, so the target never sees
    // partly written data. EINVAL from fsync is accepted.
    void commit()
    {
        errno = 0;
        if (std::fflush(m_file) != 0)
            throw WriteError(describeIoError(errno != 0 ? errno : EIO));
#ifdef _WIN32
        if (_commit(_fileno(m_file)) != 0)
            throw WriteError(describeIoError(errno != 0 ? errno : EIO));
#else
        if (::fsync(::fileno(m_file)) != 0 && errno != EINVAL)
            throw WriteError(describeIoError(errno));
#endif
        // m_file is cleared before fclose so the destructor never closes it a second time. m_path
        // stays set, so the temporary file is still removed if closing or replacing fails.
        std::FILE* f = m_file;
        m_file = nullptr;
        errno = 0;
        if (std::fclose(f) != 0)
            throw WriteError(describeIoError(errno != 0 ? errno : EIO));
        std::error_code ec;
        replaceFile(m_path, pathFromUtf8(m_target), ec);
        if (ec) {
            if (ec == std::errc::is_a_directory)
                throw WriteError("a folder of that name is in the way");
            throw WriteError("the finished file could not be put in place: " + describeIoError(ec.value()));
        }
        // Without this the destructor would delete the file that now sits at the target's path.
        m_path.clear();
    }

private:
    std::string m_target;
    fs::path m_path;
    std::FILE* m_file = nullptr;
};

} // namespace

// An empty document throws before any file is created. The zip writer's scope closes before commit
// flushes and replaces the file.
void writeOds(const OdsDocument& document, const std::string& path, WriteReport* report)
{
    if (document.sheets.empty())
        throw WriteError("the document has no sheets");
    TempFile temp(path);
    ContentProblems problems;
    {
        ZipWriter zip(temp.file());
        // ODF requires the mimetype entry to come first and uncompressed, so that readers can
        // identify the package from its opening bytes.
        zip.addStored("mimetype", kMimeType);

        OdsContent content(document);
        // Registers the styles before writing, because the automatic styles come first in
        // content.xml.
        content.prepare();
        {
            ChunkSink& sink = zip.beginStream("content.xml");
            XmlWriter xml(sink);
            content.write(xml, problems);
            zip.endStream(xml.pending());
        }
        zip.addDeflated("styles.xml", styles(content.styles(), content.ruleStyles(), content.pages(), content.drawings()));
        zip.addDeflated("meta.xml", meta(document));
        zip.addDeflated("settings.xml", viewSettingsXml(document));
        // Pictures and embedded charts; pictures are compressed already.
        const std::vector<PackageEntry> entries = content.drawings().takeEntries();
        for (const PackageEntry& e : entries) {
            // Empty paths are skipped as well.
            if (e.path.empty() || e.path.back() == '/')
                continue; // a folder: named in the manifest only
            if (e.path.starts_with("Pictures/"))
                zip.addStored(e.path, e.bytes);
            else
                zip.addDeflated(e.path, e.bytes);
        }
        zip.addDeflated("META-INF/manifest.xml", manifest(entries));
        zip.finish();
    }
    temp.commit();

    // Reached only after commit succeeds, so warnings are never reported for a file that was not
    // written.
    if (report) {
        if (problems.formulas > 0)
            report->warnings.push_back(plural(problems.formulas, "formula", "formulas")
                                       + " could not be translated and keep their last results ("
                                       + problems.firstFormulaProblem + ")");
        if (problems.names > 0)
            report->warnings.push_back(plural(problems.names, "defined name", "defined names")
                                       + " could not be translated and were left out (" + problems.firstNameProblem + ")");
        if (problems.hyperlinks > 0)
            report->warnings.push_back(plural(problems.hyperlinks, "hyperlink", "hyperlinks")
                                       + " on cells without text were left out");
    }
}

} // namespace cw
