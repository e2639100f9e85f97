// Printing an HTML document: through the system print dialog in the terminal, to PDF files in tools.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QPrinter;
class QWidget;

namespace tarvio::printing {

class IHtmlPrinter {
public:
    virtual ~IHtmlPrinter() = default;
    // Hands the document over and returns at once; reports neither success nor cancellation.
    virtual void imprimirHtml(const QString& html) = 0;
};

// The system print dialog over the rendered document, on roll paper of the document's width and
// height. Needs a QApplication (the dialog is a widget). The dialog runs its own event loop, in which
// the screen that owns this printer may be torn down (a session that expires logs out): destroying the
// printer closes the dialog, and then nothing is printed or reported.
class DialogHtmlPrinter : public QObject, public IHtmlPrinter {
    Q_OBJECT
public:
    // Shows the dialog for `printer` and answers whether the operator chose to print. Replaceable so
    // that tests can answer for the operator.
    using AskOperator = std::function<bool(QPrinter& printer)>;

    explicit DialogHtmlPrinter(QWidget* dialogParent = nullptr, QObject* parent = nullptr);
    ~DialogHtmlPrinter() override;
    void setAskOperator(AskOperator ask) { m_ask = std::move(ask); }

    void imprimirHtml(const QString& html) override;

Q_SIGNALS:
    // After the dialog closed: printed or cancelled.
    void finished(bool printed);

private:
    void run(const QString& html);

    QPointer<QWidget> m_dialogParent;
    AskOperator m_ask;
    QPointer<QObject> m_dialog; // the dialog on screen, while it runs
};

// Writes each document to a PDF file: `<folder>/<base>-<n>.pdf`, n counting from 1.
class PdfHtmlPrinter : public IHtmlPrinter {
public:
    PdfHtmlPrinter(QString folder, QString base);
    void imprimirHtml(const QString& html) override;
    [[nodiscard]] const QStringList& files() const { return m_files; }
    [[nodiscard]] const QString& lastError() const { return m_error; }

private:
    QString m_folder;
    QString m_base;
    QStringList m_files;
    QString m_error;
};

} // namespace tarvio::printing
