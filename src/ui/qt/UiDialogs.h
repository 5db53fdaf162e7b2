#pragma once
// Modal boxes and file dialogs of the terminal, behind one interface so GUI
// tests can answer them without a person.

#include <QString>

class QDialog;
class QWidget;

namespace linamp {

class UiDialogs {
public:
    virtual ~UiDialogs() = default;
    // informative: a second text under the main one (why, and what mends it); may be empty.
    virtual void Error(QWidget* owner, const QString& caption, const QString& text,
                       const QString& informative = {}) = 0;
    virtual void Information(QWidget* owner, const QString& caption, const QString& text) = 0;
    // Yes and No buttons, question icon, No as the default; true for Yes.
    virtual bool AskYesNo(QWidget* owner, const QString& caption, const QString& text) = 0;
    // Shows dialog modally; returns QDialog::Accepted or Rejected.
    virtual int Exec(QDialog& dialog) = 0;
    // Empty when cancelled.
    virtual QString OpenFileName(QWidget* owner, const QString& title, const QString& filter) = 0;
    virtual QString SaveFileName(QWidget* owner, const QString& title, const QString& filter,
                                 const QString& defaultSuffix) = 0;
};

// The real boxes and dialogs.
class QtDialogs : public UiDialogs {
public:
    void Error(QWidget* owner, const QString& caption, const QString& text,
               const QString& informative = {}) override;
    void Information(QWidget* owner, const QString& caption, const QString& text) override;
    bool AskYesNo(QWidget* owner, const QString& caption, const QString& text) override;
    int Exec(QDialog& dialog) override;
    QString OpenFileName(QWidget* owner, const QString& title, const QString& filter) override;
    QString SaveFileName(QWidget* owner, const QString& title, const QString& filter,
                         const QString& defaultSuffix) override;
};

}  // namespace linamp
