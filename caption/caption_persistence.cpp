/*
 * Loads, saves and initialises the control's stored properties from a single table of keys.
 * storedKeys builds that table, pairing each key with its fallback, its optional new-instance
 * value and two functions that get and set it on a Caption. UserControl_InitProperties,
 * UserControl_ReadProperties and UserControl_WriteProperties each walk the table in the same
 * order. That order matters on reading, because some restore steps use values that earlier keys
 * have already put in place. Conversion from a stored value goes through PropertyBag, which throws
 * when the value's kind or range does not fit.
 */
#include "caption/caption_control.h"

#include "caption/icon_image.h"
#include "caption/property_bag.h"
#include "caption/theme_colour.h"

#include <optional>

namespace {

using Value = PropertyBag::Value;

// Declared without a body, so a field of a type that has no specialisation below fails to link
// instead of being converted wrongly.
template <typename T> T converted(const QString& key, const Value& value);
template <> QString converted(const QString& key, const Value& value) { return PropertyBag::toString(key, value); }
template <> qint32 converted(const QString& key, const Value& value) { return PropertyBag::toInt32(key, value); }
template <> bool converted(const QString& key, const Value& value) { return PropertyBag::toBool(key, value); }

// Takes the field's type out of a member pointer's type: a bool Caption::* gives bool, which then
// picks the converted specialisation.
template <typename Member> struct FieldOf;
template <typename T> struct FieldOf<T Caption::*> {
    using Type = T;
};

// How a key's value is taken from the control, and put back: a plain store, converted to the target's kind, that
// marks, sizes and paints nothing unless it goes through the property's own operation (the mouse icon).
struct Access {
    Value (*value)(const Caption&);
    void (*restore)(Caption&, const QString& key, const Value&);
};

// The member pointer is a template argument, so each field gets a function of its own that needs
// no captured state and fits Access's plain function pointers.
template <auto Member> Value fieldValue(const Caption& caption) { return caption.*Member; }

template <auto Member> void restoreField(Caption& caption, const QString& key, const Value& value)
{
    // The conversion runs before the assignment, so a value that throws leaves the field as it
    // was.
    caption.*Member = converted<typename FieldOf<decltype(Member)>::Type>(key, value);
}

template <auto Member> constexpr Access field() { return { fieldValue<Member>, restoreField<Member> }; }

}

struct Caption::StoredKey {
    QString key;
    // What a stored set leaves out, and a read takes for a missing key.
    Value fallback;
    // What UserControl_InitProperties stores; none where a new instance keeps the property as it was made.
    std::optional<Value> newInstance;
    Access access;
};

// The host's font, which a new instance takes and the stored set leaves out.
QFont Caption::ambientFont() const { return parentWidget() ? parentWidget()->font() : QFont(); }

// Every key in the order of reading and writing.
std::vector<Caption::StoredKey> Caption::storedKeys() const
{
    // Built anew on each call, because the Caption and Font entries depend on this instance's
    // object name and parent.
    std::vector<StoredKey> keys {
        { "Caption", QStringLiteral("0"), objectName(), field<&Caption::m_Caption>() },
        { "Borders", 0, std::nullopt, field<&Caption::m_Borders>() },
        { "Transparent", true, true, field<&Caption::m_Transparent>() },
        { "AutoSize", false, false, field<&Caption::m_AutoSize>() },
        { "Font", ambientFont(), ambientFont(),
            { [](const Caption& c) -> Value { return c.font(); },
                [](Caption& c, const QString& key, const Value& value) {
                    c.setFont(PropertyBag::toFont(key, value));
                } } },
        { "BackColor", ThemeColour::ButtonFace, std::nullopt, field<&Caption::m_BackColor>() },
        { "CaptionINColor", 0x00FFFFFF, 0x00FFFFFF, field<&Caption::m_CaptionINColor>() },
        { "CaptionOUTColor", 0, 0, field<&Caption::m_CaptionOUTColor>() },
        { "CaptionTransparent", false, false, field<&Caption::m_CaptionTransparent>() },
        { "CaptionOutlined", true, true, field<&Caption::m_CaptionOutlined>() },
        { "DisplayVertikal", false, false, field<&Caption::m_DisplayVertikal>() },
        { "DisplayType", 0, 0, field<&Caption::m_DisplayType>() },
        { "MouseIcon", QImage(), std::nullopt,
            { [](const Caption& c) -> Value { return c.m_MouseIcon; },
                [](Caption& c, const QString& key, const Value& value) {
                    // Applies the pointer while m_MousePointer still has its earlier number; the
                    // MousePointer key comes next and applies it again with both values in place.
                    c.setMouseIcon(PropertyBag::toPicture(key, value));
                } } },
        { "MousePointer", 0, std::nullopt,
            { [](const Caption& c) -> Value { return qint32(c.m_MousePointer); },
                [](Caption& c, const QString& key, const Value& value) {
                    // A number outside 16 bits throws here, before the pointer is touched.
                    c.m_MousePointer = PropertyBag::toInt16(key, value);
                    c.applyMousePointer();
                } } },
        { "CaptionGradientStart", 0x00FFFFFF, 0x00FFFFFF, field<&Caption::m_CaptionGradientStart>() },
        { "CaptionGradientEnds", 0x00404040, 0x00404040, field<&Caption::m_CaptionGradientEnds>() },
        { "CaptionGradientchangeColor", false, false, field<&Caption::m_CaptionGradientchangeColor>() },
        { "CaptionGradientTyp", 0, 0, field<&Caption::m_CaptionGradientTyp>() },
        { "Enabled", true, std::nullopt,
            { [](const Caption& c) -> Value { return c.isEnabled(); },
                [](Caption& c, const QString& key, const Value& value) {
                    c.setEnabled(PropertyBag::toBool(key, value));
                } } },
        { "CaptionAligmend", 0, 0, field<&Caption::m_CaptionAligmend>() },
        { "CaptionShadowed", true, true, field<&Caption::m_CaptionShadowed>() },
        { "CaptionPicture", QImage(), std::nullopt,
            { [](const Caption& c) -> Value { return c.m_IconIm->picture(); },
                [](Caption& c, const QString& key, const Value& value) {
                    // With stretching off, a picture that is not null also sets the icon's size; a
                    // null one leaves the width of 0 set before the loop.
                    c.m_IconIm->setPicture(PropertyBag::toPicture(key, value));
                } } },
    };
    return keys;
}

// Goes straight to the restore functions and neither sizes nor draws. Keys without a new-instance
// value are passed over.
void Caption::UserControl_InitProperties()
{
    for (const StoredKey& stored : storedKeys())
        if (stored.newInstance)
            stored.access.restore(*this, stored.key, *stored.newInstance);
    m_IconIm->setWidthTwips(0);
}

// A value that cannot be converted throws out of the loop: the keys before it stay restored, and
// the sizing and drawing at the end do not happen.
void Caption::UserControl_ReadProperties(const PropertyBag& PropBag)
{
    m_OutlineExtra = 0;
    m_IconIm->setWidthTwips(0);
    m_IconIm->setStretch(false);
    for (const StoredKey& stored : storedKeys()) {
        // The foreground and the outline follow the keys before the mouse icon, the first key that marks.
        if (stored.key == QLatin1String("MouseIcon")) {
            // Relies on CaptionINColor and CaptionOutlined standing before MouseIcon in the table;
            // moved behind it, they would still hold their old values here.
            m_foreground = resolveColour(m_CaptionINColor, palette());
            if (m_CaptionOutlined)
                m_OutlineExtra = 30;
        }
        stored.access.restore(*this, stored.key, PropBag.ReadProperty(stored.key, stored.fallback));
    }
    // Waits until after the loop because setMouseIcon hands the icon its old pointer number along
    // with the new image.
    m_IconIm->setMouse(m_MousePointer, m_MouseIcon);
    AdjustSize();
    DrawCaption();
}

// WriteProperty drops a value equal to its fallback, and reading supplies the same fallback again:
// a DisplayType of 0 is not stored and comes back as 0. A font equal to the parent's is left out
// too, so a caption read under another parent takes that parent's font.
void Caption::UserControl_WriteProperties(PropertyBag& PropBag) const
{
    for (const StoredKey& stored : storedKeys())
        PropBag.WriteProperty(stored.key, stored.access.value(*this), stored.fallback);
}
