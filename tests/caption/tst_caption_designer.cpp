/*
 * Exercises the banner widget along the three routes by which a form gets it: made directly by the
 * Designer plugin, built by the code generated from a .ui file, and created by QUiLoader from XML
 * at run time. The plugin routes reach the widget through its name and its properties, while the
 * generated form calls the class's own getters. The tests share no state, and
 * CAPTION_DESIGNER_PLUGIN, defined by the build, holds the path of the plugin library.
 */
#include "caption/caption_control.h"
#include "ui_uses_caption.h"

#include <QBuffer>
#include <QFileInfo>
#include <QPluginLoader>
#include <QTest>
#include <QUiLoader>
#include <QtUiPlugin/QDesignerCustomWidgetInterface>

#include <memory>

class tst_CaptionDesigner : public QObject {
    Q_OBJECT

private slots:
    void pluginMakesTheBannerByName();
    void formFromDesignerSetsProperties();
    void formWithRefusedValueStillLoads_data();
    void formWithRefusedValueStillLoads();
};

void tst_CaptionDesigner::pluginMakesTheBannerByName()
{
    // instance() would load the library by itself, but an explicit load() first lets a failure be
    // shown with the loader's own reason.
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
    // For a name that is no declared property, setProperty() stores a dynamic property and returns
    // false. Reading 5 back would then succeed as well, so the returned true is what proves the
    // property is real.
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

void tst_CaptionDesigner::formWithRefusedValueStillLoads_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QByteArray>("warning");
    // A signed 16-bit number ends at 32767, so 40000 is refused, although it would fit an unsigned
    // one.
    QTest::newRow("a number past 16 bits") << QByteArray("<number>40000</number>")
                                           << QByteArray("Caption: MousePointer 40000 does not fit in 16 bits; it "
                                                         "stays 0.");
    QTest::newRow("a number below 16 bits") << QByteArray("<number>-40000</number>")
                                            << QByteArray("Caption: MousePointer -40000 does not fit in 16 bits; it "
                                                          "stays 0.");
    QTest::newRow("a number written as text") << QByteArray("<string>65536</string>")
                                              << QByteArray("Caption: MousePointer 65536 does not fit in 16 bits; it "
                                                            "stays 0.");
}

// A host that loads forms at run time, as QUiLoader does with the banner's Designer plugin, goes on past a value the
// banner refuses: the rest of the form is applied.
void tst_CaptionDesigner::formWithRefusedValueStillLoads()
{
    QFETCH(QByteArray, value);
    QFETCH(QByteArray, warning);
    // The refused MousePointer stands before Caption, so a caption that arrives proves that
    // loading went on past the refusal.
    QByteArray form = "<ui version=\"4.0\"><class>Form</class><widget class=\"QWidget\" name=\"Form\">"
                      "<widget class=\"Caption\" name=\"banner\">"
                      "<property name=\"MousePointer\">"
        + value
        + "</property>"
          "<property name=\"Caption\"><string>Loaded on</string></property>"
          "</widget></widget></ui>";
    QBuffer device(&form);
    QUiLoader loader;
    // With the default paths cleared, a plugin installed elsewhere on the machine cannot stand in
    // for the one just built.
    loader.clearPluginPaths();
    loader.addPluginPath(QFileInfo(QStringLiteral(CAPTION_DESIGNER_PLUGIN)).absolutePath());

    // This must precede load(), and the test also fails if the warning does not come.
    QTest::ignoreMessage(QtWarningMsg, warning.constData());
    const std::unique_ptr<QWidget> loaded(loader.load(&device));
    QVERIFY2(loaded, qPrintable(loader.errorString()));
    auto* banner = loaded->findChild<QWidget*>(QStringLiteral("banner"));
    QVERIFY(banner);
    QCOMPARE(banner->metaObject()->className(), "Caption");
    QCOMPARE(banner->property("MousePointer"), QVariant(qint32(0)));
    QCOMPARE(banner->property("Caption"), QVariant(QStringLiteral("Loaded on")));
}

QTEST_MAIN(tst_CaptionDesigner)
#include "tst_caption_designer.moc"
