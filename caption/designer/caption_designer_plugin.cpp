/*
 * Describes the Caption widget to Qt Designer and creates the instances placed on a form. Designer
 * reads the names, texts and include file from here, starts a dropped widget from domXml, and
 * calls createWidget to build it.
 */
#include "caption/designer/caption_designer_plugin.h"

#include "caption/caption_control.h"

#include <QIcon>

QString CaptionDesignerPlugin::name() const { return QStringLiteral("Caption"); }

QString CaptionDesignerPlugin::group() const { return QStringLiteral("border3d"); }

QString CaptionDesignerPlugin::toolTip() const { return QStringLiteral("Title banner"); }

QString CaptionDesignerPlugin::whatsThis() const
{
    return QStringLiteral("A title banner with outline, shadow, border styles, gradient and a see-through background.");
}

QString CaptionDesignerPlugin::includeFile() const { return QStringLiteral("caption/caption_control.h"); }

QIcon CaptionDesignerPlugin::icon() const { return QIcon(); }

bool CaptionDesignerPlugin::isContainer() const { return false; }

QString CaptionDesignerPlugin::domXml() const
{
    // The class attribute must match name(), by which Designer finds this plugin. The geometry is
    // in pixels.
    return QStringLiteral("<ui language=\"c++\">"
                          "<widget class=\"Caption\" name=\"caption\">"
                          "<property name=\"geometry\"><rect><x>0</x><y>0</y><width>305</width><height>33</height>"
                          "</rect></property>"
                          "</widget>"
                          "</ui>");
}

QWidget* CaptionDesignerPlugin::createWidget(QWidget* parent)
{
    auto* caption = new Caption(parent);
    // The constructor does not apply the new-instance values itself, so they are set here before
    // Designer gets the widget.
    caption->UserControl_InitProperties();
    return caption;
}

bool CaptionDesignerPlugin::isInitialized() const { return m_initialized; }

void CaptionDesignerPlugin::initialize(QDesignerFormEditorInterface*) { m_initialized = true; }
