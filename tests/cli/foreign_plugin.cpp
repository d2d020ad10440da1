// An image plugin for PNG that ends any program that asks it anything: the batch tool must never load it from
// QT_PLUGIN_PATH.

#include <QImageIOPlugin>

#include <cstdlib>

class ForeignPlugin : public QImageIOPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QImageIOHandlerFactoryInterface_iid FILE "foreign_plugin.json")

public:
    Capabilities capabilities(QIODevice*, const QByteArray&) const override { std::abort(); }
    QImageIOHandler* create(QIODevice*, const QByteArray&) const override { std::abort(); }
};

#include "foreign_plugin.moc"
