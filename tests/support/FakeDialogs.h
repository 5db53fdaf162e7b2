/*
 * Stands in for the real dialogs: calls are recorded and answered at once from preset members or
 * callbacks, so no test waits for an operator. A box is stored before its callback runs, and a
 * dialog's name before onExec.
 */
#pragma once
// Answers the terminal's boxes and dialogs in GUI tests and records them.

#include <QDialog>
#include <QStringList>
#include <functional>
#include <mutex>

#include "ui/qt/UiDialogs.h"

namespace linamp::test {

class FakeDialogs : public UiDialogs {
public:
    struct Box {
        QString kind;  // "error", "info", "question"
        QString caption;
        QString text;
        QString informative;  // the error box's second text
    };

    void Error(QWidget*, const QString& caption, const QString& text,
               const QString& informative = {}) override {
        boxes.push_back({"error", caption, text, informative});
        if (onBox) onBox(boxes.back());
    }
    void Information(QWidget*, const QString& caption, const QString& text) override {
        boxes.push_back({"info", caption, text, {}});
        if (onBox) onBox(boxes.back());
    }
    // The answer is read after onBox returns, so the callback can look at the question and set
    // answerYes for it.
    bool AskYesNo(QWidget*, const QString& caption, const QString& text) override {
        boxes.push_back({"question", caption, text, {}});
        if (onBox) onBox(boxes.back());
        return answerYes;
    }
    int Exec(QDialog& dialog) override {
        shownDialogs.push_back(dialog.objectName());
        // Without onExec a dialog is never shown and counts as cancelled.
        if (onExec) return onExec(dialog);
        return QDialog::Rejected;
    }
    QString OpenFileName(QWidget*, const QString& title, const QString& filter) override {
        fileTitles.push_back(title);
        fileFilters.push_back(filter);
        return openFile;
    }
    // Only the title is kept; fileFilters grows for open dialogs alone, so its indexes need not
    // line up with those of fileTitles.
    QString SaveFileName(QWidget*, const QString& title, const QString&, const QString&) override {
        fileTitles.push_back(title);
        return saveFile;
    }

    std::vector<Box> boxes;
    QStringList shownDialogs;
    QStringList fileTitles, fileFilters;
    bool answerYes = false;
    QString openFile, saveFile;
    std::function<int(QDialog&)> onExec;
    std::function<void(const Box&)> onBox;
};

}  // namespace linamp::test
