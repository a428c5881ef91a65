/*
 * Closes modal dialogs on behalf of a test by polling for the active modal widget and handing it
 * to the first queued answer. The public answer methods only append closures through queue();
 * poll() runs them later, from the timer, so an event loop must be running. What the closures read
 * and what went wrong collects in the public lists, which problems() sums up. The widget answered
 * last is remembered so that it does not use up a second answer while it closes.
 */
#include "support/modalanswerer.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>

namespace testsupport {

ModalAnswerer::ModalAnswerer(int deadlineMs) : m_deadlineMs(deadlineMs) {
    m_timer.setInterval(5);
    connect(&m_timer, &QTimer::timeout, this, &ModalAnswerer::poll);
    m_timer.start();
    m_sinceLastAnswer.start();
}

ModalAnswerer::~ModalAnswerer() = default;

ModalAnswerer &ModalAnswerer::queue(const QString &what, std::function<void(QWidget *)> act) {
    // An idle spell before arming must not count towards the deadline: if the clock already stood
    // past it, the next poll without a dialog would drop the new answer at once.
    if (m_queue.isEmpty())
        m_sinceLastAnswer.restart();
    m_queue.append({what, std::move(act)});
    return *this;
}

ModalAnswerer &ModalAnswerer::fileDialog(const QString &path) {
    return queue(QStringLiteral("file dialog <- %1").arg(path), [this, path](QWidget *w) {
        auto *dialog = qobject_cast<QFileDialog *>(w);
        if (!dialog) {
            failures << QStringLiteral("expected a file dialog, found %1")
                            .arg(w->metaObject()->className());
            // Closing the wrong dialog lets the handler that opened it return, so the test goes on
            // to report the failure.
            w->close();
            return;
        }
        dialogTitles << dialog->windowTitle();
        auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        name->setFocus();
        name->selectAll();
        name->setText(path);
        // An open suggestion list could take the Return key meant for the name field.
        if (QCompleter *completer = name->completer())
            completer->popup()->hide();
        QTest::keyClick(name, Qt::Key_Return);
    });
}

ModalAnswerer &ModalAnswerer::cancelFileDialog() {
    return queue(QStringLiteral("file dialog <- Escape"), [this](QWidget *w) {
        dialogTitles << w->windowTitle();
        if (auto *dialog = qobject_cast<QFileDialog *>(w))
            dialog->reject();
        else
            failures << QStringLiteral("expected a file dialog, found %1")
                            .arg(w->metaObject()->className());
    });
}

ModalAnswerer &ModalAnswerer::messageBox() {
    return queue(QStringLiteral("message box <- Enter"), [this](QWidget *w) {
        auto *box = qobject_cast<QMessageBox *>(w);
        if (!box) {
            failures << QStringLiteral("expected a message box, found %1")
                            .arg(w->metaObject()->className());
            w->close();
            return;
        }
        texts << box->text();
        titles << box->windowTitle();
        QTest::keyClick(box, Qt::Key_Return);
    });
}

ModalAnswerer &ModalAnswerer::pressButton(const QString &caption) {
    return queue(QStringLiteral("message box <- %1").arg(caption), [this, caption](QWidget *w) {
        auto *box = qobject_cast<QMessageBox *>(w);
        QAbstractButton *button = nullptr;
        // A widget that is no message box gives an empty list, so the one check for a null button
        // below covers both a wrong dialog and a missing caption. The caption must equal the
        // button's text exactly, including any ampersand that marks a shortcut.
        for (QAbstractButton *candidate : box ? box->buttons() : QList<QAbstractButton *>())
            if (candidate->text() == caption)
                button = candidate;
        if (!button) {
            failures << QStringLiteral("expected a message box with \"%1\", found %2")
                            .arg(caption, w->metaObject()->className());
            w->close();
            return;
        }
        // Text and title are read before the click, since the box may close during it.
        texts << box->text();
        titles << box->windowTitle();
        button->click();
    });
}

ModalAnswerer &ModalAnswerer::errorBoxOk() {
    return queue(QStringLiteral("error box <- OK"), [this](QWidget *w) {
        auto *box = qobject_cast<QMessageBox *>(w);
        // The critical icon is what tells the error box from other message boxes. The text of a
        // box with another icon is still recorded, to show what came instead.
        if (!box || box->icon() != QMessageBox::Critical) {
            failures << QStringLiteral("expected the error box, found %1")
                            .arg(w->metaObject()->className());
            if (box)
                texts << box->text();
            w->close();
            return;
        }
        texts << box->text();
        titles << box->windowTitle();
        box->button(QMessageBox::Ok)->click();
    });
}

ModalAnswerer &ModalAnswerer::errorBoxCancel() {
    return queue(QStringLiteral("error box <- Cancel"), [](QWidget *w) {
        if (auto *box = qobject_cast<QMessageBox *>(w))
            box->button(QMessageBox::Cancel)->click();
    });
}

// Handles one state per tick, in this order: a dialog already answered, a dialog with an answer
// waiting, an unexpected dialog, no dialog at all. The first check must precede the second, or a
// dialog slow to close would take the next dialog's answer.
void ModalAnswerer::poll() {
    QWidget *modal = QApplication::activeModalWidget();
    if (modal && !modal->isVisible())
        modal = nullptr;
    if (modal && modal == m_lastAnswered) {
        // Still closing after our answer; one that stays open did not take the answer.
        if (m_sinceLastAnswer.elapsed() > m_deadlineMs) {
            failures << QStringLiteral("%1 \"%2\" stayed open after its answer")
                            .arg(modal->metaObject()->className(), modal->windowTitle());
            modal->close();
            // Without the restart, a dialog that refuses to close would add a failure on every 5
            // ms tick instead of once per deadline.
            m_sinceLastAnswer.restart();
        }
        return;
    }
    if (modal && !m_queue.isEmpty()) {
        // The answer leaves the queue, and the widget is remembered and connected, before act
        // runs. Act may close the dialog at once, and finished must then find m_lastAnswered
        // already set in order to clear it; set afterwards, it would make the same dialog look
        // answered when it reopens.
        const Answer answer = m_queue.takeFirst();
        m_lastAnswered = modal;
        // The same dialog object may open again at once (shared dialogs): it is new then.
        if (auto *dialog = qobject_cast<QDialog *>(modal))
            connect(
                dialog, &QDialog::finished, this, [this] { m_lastAnswered = nullptr; },
                Qt::SingleShotConnection);
        m_sinceLastAnswer.restart();
        answer.act(modal);
        return;
    }
    if (modal) {
        // A dialog nobody asked for: give the test a moment to arm, then close it and fail.
        if (!m_unexpectedFor.isValid())
            m_unexpectedFor.start();
        // An answer queued within these two seconds is still used, because the branch above then
        // takes the dialog first.
        if (m_unexpectedFor.elapsed() > 2000) {
            QString text;
            if (auto *box = qobject_cast<QMessageBox *>(modal))
                text = box->text();
            failures << QStringLiteral("unanswered %1 \"%2\" %3")
                            .arg(modal->metaObject()->className(), modal->windowTitle(), text);
            // Marks the dialog as dealt with, so the next ticks wait for it to close instead of
            // reporting it again.
            m_lastAnswered = modal;
            if (auto *box = qobject_cast<QMessageBox *>(modal);
                box && box->icon() == QMessageBox::Critical)
                box->button(QMessageBox::Ok)->click(); // never let the error box kill the test
            else
                modal->close();
            m_unexpectedFor.invalidate();
        }
        return;
    }
    // With no dialog in sight the grace period starts afresh, so the next unexpected dialog gets
    // its own full two seconds.
    m_unexpectedFor.invalidate();
    // One missed deadline fails all the waiting answers together: they are given in order, so the
    // later ones cannot be reached without the first.
    if (!m_queue.isEmpty() && m_sinceLastAnswer.elapsed() > m_deadlineMs) {
        for (const Answer &answer : m_queue)
            failures << QStringLiteral("no dialog came for: %1").arg(answer.what);
        m_queue.clear();
    }
}

// True means only that the queue is empty. Answers dropped at the deadline empty it too, and the
// last dialog may still be closing, so problems() has to be checked as well.
bool ModalAnswerer::waitDone(int timeoutMs) {
    return QTest::qWaitFor([this] { return m_queue.isEmpty(); }, timeoutMs);
}

// An empty result means success. Answers still queued count as problems here, although they are
// not added to failures.
QString ModalAnswerer::problems() const {
    QStringList all = failures;
    for (const Answer &answer : m_queue)
        all << QStringLiteral("not yet answered: %1").arg(answer.what);
    return all.join(QStringLiteral("; "));
}

} // namespace testsupport
