#include "caption/caption_control.h"
#include "ui_uses_caption.h"

#include <QPluginLoader>
#include <QTest>
#include <QtUiPlugin/QDesignerCustomWidgetInterface>

class tst_CaptionDesigner : public QObject {
    Q_OBJECT

private slots:
    void pluginMakesTheBannerByName();
    void formFromDesignerSetsProperties();
};

void tst_CaptionDesigner::pluginMakesTheBannerByName()
{
    QPluginLoader loader(QStringLiteral(CAPTION_DESIGNER_PLUGIN));
    QVERIFY2(loader.load(), qPrintable(loader.errorString()));
    auto* plugin = qobject_cast<QDesignerCustomWidgetInterface*>(loader.instance());
    QVERIFY(plugin);
    QCOMPARE(plugin->name(), QStringLiteral("Caption"));
    QCOMPARE(plugin->includeFile(), QStringLiteral("caption/caption_control.h"));
    QVERIFY(plugin->domXml().contains("class=\"Caption\""));

    QWidget host;
    QWidget* made = plugin->createWidget(&host);
    // The plugin holds its own copy of the class, so it is known by name here.
    QCOMPARE(made->metaObject()->className(), "Caption");
    QCOMPARE(made->property("CaptionOutlined"), QVariant(true));
    QCOMPARE(made->property("Transparent"), QVariant(true));
    QCOMPARE(made->property("CaptionINColor"), QVariant(qint32(0x00FFFFFF)));
    QVERIFY(made->setProperty("Borders", 5));
    QCOMPARE(made->property("Borders"), QVariant(qint32(5)));
}

void tst_CaptionDesigner::formFromDesignerSetsProperties()
{
    QWidget form;
    Ui::UsesCaption ui;
    ui.setupUi(&form);
    QCOMPARE(ui.banner->caption(), QStringLiteral("Made in Designer"));
    QCOMPARE(ui.banner->borders(), 3);
    QCOMPARE(ui.banner->captionShadowed(), false);
    QCOMPARE(ui.banner->geometry(), QRect(8, 0, 305, 33));
}

QTEST_MAIN(tst_CaptionDesigner)
#include "tst_caption_designer.moc"
