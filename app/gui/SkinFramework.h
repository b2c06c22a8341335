// The skin component: loads a skin file (a Qt style sheet) and applies it to a window, with the
// operations the start-up uses: load, the apply-options flags, two switches, apply to a window.
#pragma once

#include <QString>

class QWidget;

namespace cw {

class SkinFramework {
public:
    // What the start-up sets before it applies the skin: flag 1 of the apply options, and switches
    // 5 and 10. Their meaning is the skin component's own; this component keeps them as values and
    // draws the same whatever they hold.
    static constexpr int kStartupApplyOption = 1;
    static constexpr int kStartupSwitches[] = {5, 10};
    // Switches are numbered 0 to kSwitchCount - 1.
    static constexpr int kSwitchCount = 16;

    // Reads the skin. Throws Error when the file cannot be read or holds no text (a NUL byte or
    // bytes that are not UTF-8). The settings name is not used.
    void LoadSkin(const QString& path, const QString& settingsName);

    int applyOptions() const { return m_applyOptions; }
    void setApplyOptions(int flags) { m_applyOptions = flags; }

    // A switch; throws Error 380 when setting one outside 0 to kSwitchCount - 1.
    bool switchValue(int number) const;
    void setSwitch(int number, bool value);

    // Draws the window and its controls with the loaded skin. Throws Error 91 before a skin was
    // loaded.
    void ApplyWindow(QWidget& window) const;

    bool loaded() const { return m_loaded; }
    const QString& styleSheet() const { return m_styleSheet; }

private:
    bool m_loaded = false;
    QString m_styleSheet;
    int m_applyOptions = 0;
    unsigned m_switches = 0;
};

} // namespace cw
