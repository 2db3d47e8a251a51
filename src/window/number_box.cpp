#include "number_box.h"

#include "number_paste.h"
#include "page_host.h"
#include "engine/values/texts.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>

namespace {
// The paste entry of an edit box's standard menu, taken off the box's own
// paste so that the caller can attach the number rule instead; or nullptr.
QAction* takePasteAction(QMenu* menu, QLineEdit* box)
{
    for (QAction* action : menu->actions()) {
        // The standard menu's entries carry no names and translated texts;
        // the paste entry is the one wired to the box's paste slot.
        if (QObject::disconnect(action, SIGNAL(triggered()), box, SLOT(paste()))
            || QObject::disconnect(action, &QAction::triggered, box, &QLineEdit::paste))
            return action;
    }
    return nullptr;
}
} // namespace

void Paste_number(PageHost& host, QLineEdit* box, const QString& pasted)
{
    if (pasted.isEmpty())
        return;  // nothing to paste
    const int start = box->hasSelectedText() ? box->selectionStart() : box->cursorPosition();
    const NumberPaste paste = pasteNumber(box->text(), start, box->selectionLength(), pasted);
    if (!paste.accepted) {
        host.AddLog(texts::kPasteRefused + phone::problemText(paste.problem));
        return;
    }
    // In place of the whole text as one edit, so that undo takes the paste back.
    box->selectAll();
    box->insert(paste.text);
    box->setCursorPosition(paste.cursor);
}

void Key_form_number(QLineEdit* box)
{
    const QString keyForm = phone::keyForm(box->text());
    if (keyForm != box->text())
        box->setText(keyForm);
}

NumberPasteRule::NumberPasteRule(PageHost& host, QObject* parent) : QObject(parent), host_(host) {}

void NumberPasteRule::watch(QLineEdit* box) { box->installEventFilter(this); }

bool NumberPasteRule::eventFilter(QObject* watched, QEvent* event)
{
    auto* box = qobject_cast<QLineEdit*>(watched);
    if (!box)
        return false;
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->matches(QKeySequence::Paste)) {
        host_.Guard([&] { Paste_number(host_, box, QGuiApplication::clipboard()->text()); });
        return true;
    }
    if (event->type() == QEvent::ContextMenu) {
        // The box's own menu, whose paste entry follows the number rule.
        QMenu* menu = box->createStandardContextMenu();
        if (QAction* paste = takePasteAction(menu, box))
            connect(paste, &QAction::triggered, this, [this, box] {
                host_.Guard([&] { Paste_number(host_, box, QGuiApplication::clipboard()->text()); });
            });
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(static_cast<QContextMenuEvent*>(event)->globalPos());
        return true;
    }
    return false;
}
