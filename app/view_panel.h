#pragma once

#include <QWidget>

class PictureView;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QPushButton;

// What an enlarged window shows beside its form: which picture the large view shows and at what zoom, the view, and
// the message of the last save with a way to its folder.
class ViewPanel : public QWidget {
    Q_OBJECT

public:
    explicit ViewPanel(QWidget* parent = nullptr);

    PictureView* view() const { return m_view; }
    // Whether the view shows what "Save BMP" would write rather than the picture as it is.
    bool showsSaveResult() const;
    // Whether it shows the photo with the frame of the panel beside it, as "Save" writes it; and to show that.
    bool showsFramed() const;
    void showFramed();
    // The panel beside the view, which it shows and hides with the view.
    void setSide(QWidget* side);
    // Why the view cannot show what was asked for; empty when it can.
    void setNote(const QString& note);

    // The message stays until clearMessage().
    void showMessage(const QString& message, const QString& folder);
    void clearMessage();
    QString message() const;
    bool hasMessage() const;
    // The height the message takes at the panel's foot.
    int messageHeight() const;

    // Only the message, for a panel too low for a view.
    void setMessageOnly(bool messageOnly);
    // A part of the panel between the view and the message, shown with the view.
    void addBelowView(QWidget* part);

signals:
    void shownChanged();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void showZoom();
    // The side panel where there is room for it beside the view: not below a form only made taller.
    void showSide();

    QComboBox* m_shows;
    QLabel* m_zoom;
    QLabel* m_note;
    PictureView* m_view;
    QWidget* m_side = nullptr;
    bool m_messageOnly = false;
    QHBoxLayout* m_middle;
    QWidget* m_bar;
    QLabel* m_message;
    QPushButton* m_openFolder;
    QString m_folder;
    QList<QWidget*> m_belowView;
};
