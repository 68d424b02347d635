/*
 * Gives screen readers a clean name for menu items whose text has blanks at either end. Once
 * installed, the factory is asked by Qt for an accessible interface to an object; it answers with
 * a TrimmedMenuItem for such items and with null for the rest, which leaves them to Qt's other
 * factories. The interface keeps only a guarded pointer to the action and looks up its menu on
 * each call, so it follows changes in the menu and survives the action's deletion.
 */
#include "app/UnitMenuItemNames.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAction>
#include <QMenu>
#include <QPointer>

namespace {

// The text a reader says: access-key marks removed ("&&" is one "&"), no
// outer blanks.
QString SpokenText(const QString& text) {
    // "Save && E&xit\tCtrl+Q" becomes "Save & Exit": each mark is skipped and the character after
    // it kept, then the text is cut at the tab, which sets off the shortcut. A lone "&" at the
    // very end has nothing to mark and stays.
    QString spoken;
    spoken.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('&') && i + 1 < text.size())
            ++i;
        spoken += text[i];
    }
    const qsizetype tab = spoken.indexOf(QLatin1Char('\t'));
    return (tab < 0 ? spoken : spoken.left(tab)).trimmed();
}

// An action can sit in toolbars and several menus at once; the first menu found counts. Null means
// the action is in no menu.
QMenu* MenuOf(const QAction* action) {
    if (!action)
        return nullptr;
    for (QObject* owner : action->associatedObjects()) {
        if (auto* menu = qobject_cast<QMenu*>(owner))
            return menu;
    }
    return nullptr;
}

// An ordinary menu item (no sub-menu) named by its trimmed text.
class TrimmedMenuItem : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    explicit TrimmedMenuItem(QAction* action) : FAction(action) {}

    // Turns false when the action is deleted or taken out of its menu.
    bool isValid() const override { return FAction && MenuOf(FAction); }
    QObject* object() const override { return FAction; }
    QWindow* window() const override {
        QMenu* menu = MenuOf(FAction);
        return menu ? menu->windowHandle() : nullptr;
    }
    QAccessibleInterface* parent() const override {
        return QAccessible::queryAccessibleInterface(MenuOf(FAction));
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }

    QString text(QAccessible::Text t) const override {
        if (!FAction)
            return {};
        switch (t) {
        case QAccessible::Name:
            // Only the name is cleaned; the action's own text, and so the menu on screen, is
            // untouched.
            return SpokenText(FAction->text());
        case QAccessible::Accelerator:
            return FAction->shortcut().toString(QKeySequence::NativeText);
        case QAccessible::Description:
            return FAction->statusTip();
        default:
            return {};
        }
    }
    void setText(QAccessible::Text, const QString&) override {}

    QRect rect() const override {
        QMenu* menu = MenuOf(FAction);
        if (!menu)
            return {};
        const QRect item = menu->actionGeometry(FAction);
        // actionGeometry() is relative to the menu, while accessibility clients expect screen
        // coordinates.
        return {menu->mapToGlobal(item.topLeft()), item.size()};
    }
    QAccessible::Role role() const override { return QAccessible::MenuItem; }
    QAccessible::State state() const override {
        QAccessible::State state;
        QMenu* menu = MenuOf(FAction);
        if (!FAction || !menu)
            return state;
        state.invisible = !menu->isVisible() || !FAction->isVisible();
        state.disabled = !FAction->isEnabled();
        state.focusable = FAction->isEnabled();
        // A menu item never holds keyboard focus itself, so the menu's highlighted item is
        // reported as focused.
        state.focused = menu->activeAction() == FAction;
        state.hotTracked = state.focused;
        state.checkable = FAction->isCheckable();
        state.checked = FAction->isCheckable() && FAction->isChecked();
        return state;
    }

    void* interface_cast(QAccessible::InterfaceType type) override {
        // The cast has to be explicit: the action interface is the second base class and lies at
        // another address than this object, and a void pointer cannot be adjusted later.
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                    : nullptr;
    }
    QStringList actionNames() const override {
        if (!FAction || !FAction->isEnabled())
            return {};
        // One action is offered, toggle for checkable items and press for others; doAction accepts
        // either name.
        return {FAction->isCheckable() ? toggleAction() : pressAction()};
    }
    void doAction(const QString& name) override {
        if (FAction && FAction->isEnabled() && (name == pressAction() || name == toggleAction()))
            FAction->trigger();
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    // Becomes null when the action is destroyed, as a reader may still hold this interface then.
    QPointer<QAction> FAction;
};

QAccessibleInterface* TrimmedMenuItemFactory(const QString& key, QObject* object) {
    if (key != QLatin1String("QAction"))
        return nullptr;
    auto* action = qobject_cast<QAction*>(object);
    // Sub-menus, separators, items without outer blanks and actions in no menu are declined. "Open
    // " is taken, "Open" is not.
    if (!action || action->menu() || action->isSeparator() ||
        action->text() == action->text().trimmed() || !MenuOf(action))
        return nullptr;
    // Qt's accessibility cache owns the returned interface and deletes it.
    return new TrimmedMenuItem(action);
}

} // namespace

void InstallTrimmedMenuItemNames() {
    // The static's initializer runs once, on the first call, which keeps the factory from being
    // registered again.
    static const bool installed = [] {
        QAccessible::installFactory(TrimmedMenuItemFactory);
        return true;
    }();
    (void)installed;
}
