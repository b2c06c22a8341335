// The document's settings.xml: how each sheet shows when the document opens (zoom, the selected
// cell, scrolling, frozen and split panes, gridlines, the tab's colour) and which sheet is active.
#pragma once

#include "convert/ods/OdsWriter.h"

#include <string>

namespace cw {

std::string viewSettingsXml(const OdsDocument& document);

} // namespace cw
