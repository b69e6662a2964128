#include "game/puzzles/PuzzleZoom.h"

#include "core/Core.h"
#include "core/Decor.h"
#include "core/Interface.h"
#include "core/Neighbours.h"
#include "core/Scene.h"
#include "game/interface/MainInterface.h"
#include "platform/DirectDrawSurface.h"
#include "platform/Input.h"
#include "ui/JpegItem.h"
#include "ui/Widget.h"

#include <algorithm>

namespace {

const char kMainWidget[] = "MainWidget";
const char kBackground[] = "FondZoom";

// The widget is the container or lies somewhere under it.
bool IsWithin(const CWidget* widget, const CContainerWidget* container)
{
    if (!widget || !container)
        return false;
    if (widget == container)
        return true;
    for (const CWidget* child : container->GetChildren())
        if (IsWithin(widget, dynamic_cast<const CContainerWidget*>(child)) || child == widget)
            return true;
    return false;
}

} // namespace

CPuzzleZoom::~CPuzzleZoom()
{
    RestoreInterface();
}

bool CPuzzleZoom::IsToolBarShown(CInterface* interface)
{
    // Only the in-game interface has a tool bar; under any other the close-up keeps going.
    auto* main = dynamic_cast<CMainInterface*>(interface);
    return main && main->IsToolBarShown();
}

bool CPuzzleZoom::Create(const char* name, const char* scriptFile, float parameter)
{
    if (!CScriptObject::Create(name, scriptFile, parameter))
        return false;
    // A second Create takes the interface again from a clean state.
    if (m_mainWidget)
        RestoreInterface();
    // Centred in the interface's root, 0.9 of it both ways.
    m_mainWidget
        = new CContainerWidget(kMainWidget, 0.0f, 0.0f, 0.9f, 0.9f, WIDGET_ANCHOR_CENTRE, -1, true, false);
    CCore* core = CCore::Existing();
    CInterface* interface = core ? core->GetCurInterface() : nullptr;
    if (!interface)
        return true;
    if (CCoreSoundManager* sounds = interface->GetSoundManager()) {
        m_savedNotifyScript = sounds->GetNotifyScript();
        m_notifyTaken = true;
        sounds->SetNotifyScript(m_scriptHandle);
    }
    if (auto* root = dynamic_cast<CContainerWidget*>(interface->GetRoot()))
        root->AddChild(m_mainWidget);
    return true;
}

bool CPuzzleZoom::SetBackground(const char* file)
{
    CCore* core = CCore::Existing();
    CInterface* interface = core ? core->GetCurInterface() : nullptr;
    if (m_background) {
        delete m_background;
        m_background = nullptr;
    } else if (interface && interface->GetRoot()) {
        m_savedRootItem = interface->GetRoot()->GetItem();
    }
    m_background = new CJpegItem;
    return m_background->Create(kBackground, file, core ? core->GetDirectDrawWindow() : nullptr, 0.0f, 0.0f);
}

void CPuzzleZoom::Draw()
{
    CCore* core = CCore::Existing();
    if (CDirectDrawSurface* back = core ? core->GetBackBuffer() : nullptr)
        Clear(back, CColor(0, 0, 0, 255));
    if (m_background)
        m_background->Draw();
}

void CPuzzleZoom::Update(uint32_t)
{
    CCore* core = CCore::Existing();
    if (!core)
        return;
    // The scene behind the close-up keeps its ambient sound going.
    if (CDecor* decor = core->GetCurDecorPtr())
        decor->UpdateSound();
    if (CScene* scene = core->GetCurScenePtr())
        scene->UpdateSound();
    CInterface* interface = core->GetCurInterface();
    if (!interface)
        return;
    if (IsToolBarShown(interface))
        MuteForToolBar(interface);
    else
        UnmuteAfterToolBar();
}

void CPuzzleZoom::MuteForToolBar(CInterface* interface)
{
    for (CItemRef& item : m_watched)
        if (item && item->GetNotify()) {
            item->SetNotify(false, nullptr);
            m_muted.push_back(item);
        }
    if (m_mainWidget)
        for (CWidget* child : m_mainWidget->GetChildren())
            if (child->IsVisible()) {
                child->SetVisible(false);
                m_hidden.push_back(child);
            }
    // The root's own flag alone: passed down, it would also stop the tool bar and the
    // inventory, and bring back at the end the children the script had hidden.
    if (CWidget* root = interface->GetRoot()) {
        root->CWidget::SetVisible(false);
        if (std::find(m_hidden.begin(), m_hidden.end(), root) == m_hidden.end())
            m_hidden.push_back(root);
    }
}

void CPuzzleZoom::UnmuteAfterToolBar()
{
    for (CItemRef& item : m_muted)
        if (item)
            item->SetNotify(true, nullptr);
    m_muted.clear();
    CCore* core = CCore::Existing();
    CInterface* interface = core ? core->GetCurInterface() : nullptr;
    CWidget* root = interface ? interface->GetRoot() : nullptr;
    for (CWidget* widget : m_hidden) {
        if (widget == root)
            root->CWidget::SetVisible(true);
        else
            widget->SetVisible(true);
    }
    m_hidden.clear();
}

void CPuzzleZoom::Close()
{
    CScriptObject::Close();
    RestoreInterface();
}

void CPuzzleZoom::RestoreInterface()
{
    CCore* core = CCore::Existing();
    CInterface* interface = core ? core->GetCurInterface() : nullptr;
    CWidget* root = interface ? interface->GetRoot() : nullptr;
    if (interface) {
        // Only what was taken is given back: a puzzle whose script failed took nothing.
        CCoreSoundManager* sounds = interface->GetSoundManager();
        if (sounds && m_notifyTaken)
            sounds->SetNotifyScript(m_savedNotifyScript);
        if (auto* container = dynamic_cast<CContainerWidget*>(root); container && m_mainWidget)
            container->RemoveChild(m_mainWidget);
        // The interface must not keep the widget under the mouse when it goes with the main widget.
        if (IsWithin(interface->GetHoveredWidget(), m_mainWidget))
            interface->ClearHoveredWidget();
    }
    // A puzzle that ends under the tool bar gives the root back its mouse; the other
    // hidden widgets are the main widget's children.
    if (root && std::find(m_hidden.begin(), m_hidden.end(), root) != m_hidden.end())
        root->CWidget::SetVisible(true);
    m_hidden.clear();
    m_muted.clear();
    delete m_mainWidget;
    m_mainWidget = nullptr;
    if (m_background && root) {
        root->SetItem(m_savedRootItem);
        root->SetItemAlignment(WIDGET_ITEM_DEFAULT);
        m_savedRootItem.Reset();
    }
    // Without an interface to give the root's item back to, the picture goes all the same.
    delete m_background;
    m_background = nullptr;
    if (core) {
        g_CursorX = core->GetDisplayWidth() / 2;
        g_CursorY = core->GetDisplayHeight() / 2;
    }
}
