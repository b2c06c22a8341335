/*
 * Holds one skin as style sheet text, plus apply options and a 16-bit set of switches that are
 * stored but not otherwise used. LoadSkin must succeed before ApplyWindow, which throws until
 * then. A failed LoadSkin keeps the previous sheet and loaded state, because both are set only
 * after every check passes.
 */
#include "app/gui/SkinFramework.h"

#include "core/Error.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>
#include <QWidget>

namespace cw {

void SkinFramework::LoadSkin(const QString& path, const QString&)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(ErrorNumber::PathNotFound,
                    QStringLiteral("The skin %1 cannot be read").arg(QDir::toNativeSeparators(path)));
    const QByteArray bytes = file.readAll();
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(bytes);
    // The content is rejected on a read error, on bytes that are not valid UTF-8, or on any NUL
    // byte.
    if (file.error() != QFileDevice::NoError || decoder.hasError() || bytes.contains('\0'))
        throw Error(ErrorNumber::InvalidArgument,
                    QStringLiteral("The skin %1 is not a style sheet").arg(QDir::toNativeSeparators(path)));
    m_styleSheet = text;
    m_loaded = true;
}

bool SkinFramework::switchValue(int number) const
{
    // Out-of-range numbers read as false rather than throwing; switch 10 is bit 0x400.
    return number >= 0 && number < kSwitchCount && (m_switches & (1u << number)) != 0;
}

void SkinFramework::setSwitch(int number, bool value)
{
    if (number < 0 || number >= kSwitchCount)
        throw Error(ErrorNumber::InvalidPropertyValue, QStringLiteral("Invalid property value"));
    if (value)
        m_switches |= 1u << number;
    else
        m_switches &= ~(1u << number);
}

void SkinFramework::ApplyWindow(QWidget& window) const
{
    if (!m_loaded)
        throw Error(ErrorNumber::ObjectNotSet, QStringLiteral("Object variable or With block variable not set"));
    window.setStyleSheet(m_styleSheet);
}

} // namespace cw
