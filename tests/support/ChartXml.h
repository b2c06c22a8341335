// Chart parts (c:chartSpace) written by hand for the chart tests: a series, a group, axes, and the
// part around them.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace cw::test::chartxml {

// A numeric reference with its cache.
inline std::string numRef(const std::string& ref, const std::vector<double>& values)
{
    std::string out = "<c:numRef><c:f>" + ref + "</c:f><c:numCache><c:formatCode>General</c:formatCode><c:ptCount val=\""
                      + std::to_string(values.size()) + "\"/>";
    for (size_t i = 0; i < values.size(); ++i) {
        char v[32];
        std::snprintf(v, sizeof v, "%.15g", values[i]);
        out += "<c:pt idx=\"" + std::to_string(i) + "\"><c:v>" + v + "</c:v></c:pt>";
    }
    return out + "</c:numCache></c:numRef>";
}

inline std::string strRef(const std::string& ref, const std::vector<std::string>& texts)
{
    std::string out = "<c:strRef><c:f>" + ref + "</c:f><c:strCache><c:ptCount val=\"" + std::to_string(texts.size()) + "\"/>";
    for (size_t i = 0; i < texts.size(); ++i)
        out += "<c:pt idx=\"" + std::to_string(i) + "\"><c:v>" + texts[i] + "</c:v></c:pt>";
    return out + "</c:strCache></c:strRef>";
}

// A series: its index, the name's reference, the categories' (x values') and values' elements.
inline std::string series(int idx, const std::string& name, const std::string& cat, const std::string& val,
                          const std::string& extra = "", bool xy = false)
{
    std::string out = "<c:ser><c:idx val=\"" + std::to_string(idx) + "\"/><c:order val=\"" + std::to_string(idx) + "\"/>";
    if (!name.empty())
        out += "<c:tx>" + name + "</c:tx>";
    out += extra;
    if (!cat.empty())
        out += std::string(xy ? "<c:xVal>" : "<c:cat>") + cat + (xy ? "</c:xVal>" : "</c:cat>");
    out += std::string(xy ? "<c:yVal>" : "<c:val>") + val + (xy ? "</c:yVal>" : "</c:val>");
    return out + "</c:ser>";
}

// Category and value axes with the given ids (the value axis with major gridlines).
inline std::string axes(int catId, int valId, const std::string& catExtra = "", const std::string& valExtra = "",
                        bool catIsValue = false, const std::string& valPos = "l")
{
    const std::string catTag = catIsValue ? "c:valAx" : "c:catAx";
    return "<" + catTag + "><c:axId val=\"" + std::to_string(catId) + "\"/><c:scaling><c:orientation val=\"minMax\"/></c:scaling>"
           + "<c:axPos val=\"b\"/>" + catExtra + "<c:crossAx val=\"" + std::to_string(valId) + "\"/></" + catTag + ">"
           + "<c:valAx><c:axId val=\"" + std::to_string(valId) + "\"/><c:scaling><c:orientation val=\"minMax\"/></c:scaling>"
           + "<c:axPos val=\"" + valPos + "\"/><c:majorGridlines/>" + valExtra + "<c:crossAx val=\""
           + std::to_string(catId) + "\"/></c:valAx>";
}

inline std::string axisIds(int a, int b)
{
    return "<c:axId val=\"" + std::to_string(a) + "\"/><c:axId val=\"" + std::to_string(b) + "\"/>";
}

// The whole part: a title (plain text, or none), the plot area's content, and a legend position
// (none when empty).
inline std::string chartSpace(const std::string& plotArea, const std::string& title = "", const std::string& legendPos = "r",
                              const std::string& chartExtra = "")
{
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
                      "<c:chartSpace xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\" "
                      "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
                      "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><c:chart>";
    if (!title.empty())
        out += "<c:title><c:tx><c:rich><a:bodyPr/><a:p><a:r><a:rPr sz=\"1400\" b=\"1\"/><a:t>" + title
               + "</a:t></a:r></a:p></c:rich></c:tx><c:overlay val=\"0\"/></c:title><c:autoTitleDeleted val=\"0\"/>";
    else
        out += "<c:autoTitleDeleted val=\"1\"/>";
    out += chartExtra;
    out += "<c:plotArea><c:layout/>" + plotArea + "</c:plotArea>";
    if (!legendPos.empty())
        out += "<c:legend><c:legendPos val=\"" + legendPos + "\"/><c:overlay val=\"0\"/></c:legend>";
    return out + "<c:plotVisOnly val=\"1\"/></c:chart></c:chartSpace>";
}

} // namespace cw::test::chartxml
