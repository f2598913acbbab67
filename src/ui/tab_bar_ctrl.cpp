/*
 * A 251 by 24 strip carrying three menu buttons and an A/B bank selector. A button's notification
 * opens a pop-up menu built fresh from its resource, then translated, set to the current state,
 * made owner-drawn and given help texts. A chosen command counts only if it belongs to the menu
 * opened last, and most commands become messages posted or sent to the parent. While help is
 * active, selecting an item arms a show timer for its tooltip, and showing the tip arms a hide
 * timer.
 */
#include "tab_bar_ctrl.h"

#include <algorithm>

#include "delays_dlg.h"
#include "menu_texts.h"
#include "messages.h"
#include "platform/gfx/fonts.h"
#include "platform/utf8.h"
#include "resources.h"

namespace t5::ui {

using namespace t5::plat;

namespace {

// The menu's own look, so that owner-drawn items match the plain ones.
const Font kSystemMenuFont{"DejaVu Sans", pt(9.0f)};
const Argb kMenuColour = rgb(240, 240, 240);
const Argb kMenuText = rgb(20, 20, 20);
const Argb kGrayText = rgb(150, 150, 150);
const Argb kHighlight = rgb(0, 120, 215);
const Argb kHighlightText = rgb(255, 255, 255);
// Measuring and drawing both reserve this column to the left of each item's text.
constexpr int kCheckMarkSize = 16;  // the check-mark column, as wide as it is tall
constexpr int kTipMaxWidth = 300;
constexpr int kTipOffset = 10;

// Language commands are 60000 plus the language's index, capped at 0xFFFF so that they fit the
// 16-bit command that OnCommand reads; that leaves room for indices 0 to 5535.
constexpr int kLanguageCommandBase = 60000;
constexpr int kMaxLanguageCommand = 0xFFFF;

// The menu a command belongs to.
int menuOf(int command) {
  static constexpr int kFile[] = {40129, 40130, 40266, 40268, 40269, 40270, 40308,
                                  40309, 40271, 40279, 40280, 40131, 40132};
  static constexpr int kConfig[] = {40133, 40146, 40147, 40291, 40292, 40293, 40294, 40295,
                                    40297, 40299, 40301, 40310, 40311, 40312};
  static constexpr int kMemory[] = {40135, 40136, 40137, 40138, 40141, 40142, 40140};
  if (std::ranges::find(kFile, command) != std::end(kFile)) return TabBarCtrl::kFileMenu;
  if (std::ranges::find(kConfig, command) != std::end(kConfig)) return TabBarCtrl::kConfigMenu;
  // Language commands count as Config commands, since their submenu is built inside the Config
  // menu.
  if (command >= kLanguageCommandBase && command <= kMaxLanguageCommand) return TabBarCtrl::kConfigMenu;
  if (std::ranges::find(kMemory, command) != std::end(kMemory)) return TabBarCtrl::kMemoryMenu;
  return -1;
}

// sub < 0 names the item at position itself; otherwise the item at sub in its pop-up. Null when
// either is missing or the item has no pop-up.
MenuItem* slotItem(Menu& m, const MenuTextSlot& slot) {
  MenuItem* item = m.at(slot.position);
  if (!item || slot.sub < 0) return item;
  return item->popup ? item->popup->at(slot.sub) : nullptr;
}

// The text number of a slot: File's reset item reads "Restore Factory
// Defaults" while a unit is used.
int slotNumber(const MenuTextSlot& slot, bool deviceMode) {
  if (deviceMode && slot.menu == TabBarCtrl::kFileMenu && slot.position == 12 && slot.sub < 0)
    return kRestoreFactoryTextNumber;
  return slot.number;
}

// A position the menu does not have is silently skipped.
void gray(Menu& m, int position) {
  if (MenuItem* i = m.at(position)) i->grayed = true;
}

}  // namespace

TabBarCtrl::TabBarCtrl(Win parentWin, int x, int y, bool device, bool rescue, MenuBarContext context)
    : FrameWnd(nullptr, parentWin, Rect::xywh(x, y, 251, 24), 110, rgb(43, 47, 51), FrameStyle{}),
      ctx(std::move(context)),
      deviceMode(device),
      rescueMode(rescue) {
  // Picture 189 holds two rows of equal height: bank 0 on top, bank 1 below.
  abStrip = picture(189);
  fileButton = make<BtnWnd>(hwnd, 3, 0, 3, 143, true);
  configButton = make<BtnWnd>(hwnd, 49, 0, 3, 144, true);
  memoryButton = make<BtnWnd>(hwnd, 113, 0, 3, 195, true);
  if (fileButton) fileButton->SetId(kFileButton);
  if (configButton) configButton->SetId(kConfigButton);
  if (memoryButton) memoryButton->SetId(kMemoryButton);

  // The language: the stored one, else English (then stored), else the first.
  if (ctx.languages && ctx.languages->Count() > 0) {
    languagesAvailable = true;
    helpActive = ctx.prefs ? ctx.prefs->ReadHelpActive() != 0 : true;
    std::string store;
    const std::string stored = ctx.prefs ? ctx.prefs->ReadHelpLanguage() : std::string();
    // chooseLanguage may put a name into store; it is written back to the preferences only when
    // non-empty.
    languageIndex = lang::chooseLanguage(*ctx.languages, stored, &store);
    if (!store.empty() && ctx.prefs) ctx.prefs->WriteHelpLanguage(store);
  }

  // The tooltip exists only when tooltips are on at construction; later code checks both the
  // tooltip and the flag.
  if (tooltipsOn) {
    tooltip = std::make_unique<Tooltip>(hwnd, true);
    tooltip->setMaxWidth(kTipMaxWidth);
    tooltip->setColors(rgb(212, 208, 200), tooltip->textColor());
    tooltip->setMargin(2);
    // Kept so that each SetTooltipFont call starts again from the tooltip's own font instead of
    // building on the previous one.
    tooltipBaseFont = tooltip->font();
  }
  Redraw(true);
}

void TabBarCtrl::OnDestroy() {
  // The timers are killed and the tip hidden before the tooltip is destroyed.
  HideTip();
  tooltip.reset();
  FrameWnd::OnDestroy();
}

void TabBarCtrl::Redraw(bool refresh) {
  FrameWnd::Redraw(false);
  if (back.valid() && abStrip) {
    Painter p(back);
    const int rowHeight = abStrip->height() / 2;
    // A strip 40 px tall gives 20 px rows; bank 1 copies rows 20–39 to the top left of kAbRect.
    p.copy(*abStrip, Rect::xywh(0, rowHeight * (bank == 1 ? 1 : 0), abStrip->width(), rowHeight), kAbRect.topLeft());
  }
  if (refresh) Refresh();
}

void TabBarCtrl::SetBank(int b) {
  // Any value other than 1 selects bank 0.
  bank = b == 1 ? 1 : 0;
  Redraw(true);
}

void TabBarCtrl::SetMenuFont(const HelpFont& f) {
  if (f.face.empty()) {
    // With no face, measuring and drawing fall back to kSystemMenuFont.
    menuFont.reset();
    return;
  }
  // The height is clamped to 10–20, so 24 becomes 20.
  menuFont = Font{f.face, static_cast<float>(std::clamp(f.height, 10, 20)), f.bold, f.italic};
}

void TabBarCtrl::SetTooltipFont(const HelpFont& f) {
  if (!tooltip || !tooltipsOn) return;
  Font font = tooltipBaseFont;
  font.px = static_cast<float>(std::clamp(f.height, 10, 20));
  font.bold = f.bold;
  font.italic = f.italic;
  // A face the system does not have keeps the tooltip's own.
  if (!f.face.empty()) {
    const std::string resolved = resolvedFamily(Font{f.face, font.px, f.bold, f.italic});
    // A case-insensitive whole-string compare: a resolved family that differs from the requested
    // face means the system substituted another one.
    if (std::ranges::equal(resolved, f.face, [](char a, char b) {
          return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
        }))
      font.family = f.face;
  }
  tooltip->setFont(font);
  // The colour is read with red in the low byte, green in the next and blue in the third.
  tooltip->setTextColor(rgb(static_cast<std::uint8_t>(f.colour & 0xFF), static_cast<std::uint8_t>(f.colour >> 8 & 0xFF),
                            static_cast<std::uint8_t>(f.colour >> 16 & 0xFF)));
}

Win TabBarCtrl::MenuButton(int resourceId) const {
  const BtnWnd* b = resourceId == kFileMenu     ? fileButton
                    : resourceId == kConfigMenu ? configButton
                    : resourceId == kMemoryMenu ? memoryButton
                                                : nullptr;
  // An unknown menu id gives 0.
  return b ? b->GetHwnd() : 0;
}

void TabBarCtrl::ApplyTexts(Menu& m, int resourceId) const {
  // In device mode the reset item first gets English text; a translation may then replace it
  // through the factory-defaults text number.
  if (deviceMode && resourceId == kFileMenu)
    if (MenuItem* reset = m.at(12)) reset->text = "Restore Factory Defaults";
  if (!Translating()) return;
  for (const MenuTextSlot& slot : kMenuTextSlots) {
    if (slot.menu != resourceId) continue;
    MenuItem* item = slotItem(m, slot);
    const std::string* text = ctx.languages->MenuText(languageIndex, slotNumber(slot, deviceMode));
    if (item && text && !text->empty()) item->text = *text;
  }
}

void TabBarCtrl::ApplyState(Menu& m, int resourceId) const {
  const bool rescue = deviceMode && rescueMode;
  if (resourceId == kConfigMenu) {
    // Working mode 1 checks 40146 and 0 checks 40147; any other value leaves both unchecked.
    m.check(40146, workingMode == 1);
    m.check(40147, workingMode == 0);
    const std::optional<WizardMenuState> wizard = ctx.wizard ? ctx.wizard() : std::nullopt;
    if (!rescueMode && wizard) {
      if (Menu* types = m.popup(3))
        for (int i = 0; i < types->count(); ++i) {
          MenuItem& item = *types->at(i);
          // The list informs: only the wizard changes the input type.
          item.checked = i == wizard->inputType;
          // In the input-type submenu only the wizard's current type is checked, and it is
          // disabled; all other types are grayed.
          item.disabled = i == wizard->inputType;
          item.grayed = i != wizard->inputType;
        }
      m.check(40297, wizard->sourceEnables[0] != 0);
      if (MenuItem* optical = m.byId(40299)) {
        // Without the expansion the optical item is grayed, and it is checked only when the
        // expansion is present and source 2 is enabled.
        optical->grayed = !wizard->expansionPresent;
        optical->checked = wizard->expansionPresent && wizard->sourceEnables[2] != 0;
      }
    }
    if (Menu* help = m.popup(9)) {
      if (languagesAvailable) {
        help->check(40301, helpActive);
        if (ctx.languages && ctx.languages->Count() > 0) {
          // The language submenu is rebuilt each time the menu opens and replaces the pop-up at
          // position 1 of Help.
          auto languages = std::make_shared<Menu>();
          MenuItem pack;
          pack.id = 40312;
          pack.text = "Download Lanuage Pack";
          if (languageIndex >= 0)
            if (const std::string* t = ctx.languages->MenuText(languageIndex, kLanguagePackTextNumber); t && !t->empty())
              pack.text = *t;
          languages->append(std::move(pack));
          languages->appendSeparator();
          // The languages follow in reverse list order, the last loaded first.
          for (int i = ctx.languages->Count() - 1; i >= 0 && kLanguageCommandBase + i <= kMaxLanguageCommand; --i) {
            MenuItem item;
            item.id = kLanguageCommandBase + i;
            item.text = ctx.languages->GetName(i);
            item.checked = i == languageIndex;
            languages->append(std::move(item));
          }
          if (MenuItem* slot = help->at(1)) slot->popup = std::move(languages);
        }
      } else {
        gray(m, 9);
      }
    }
    if (rescue) {
      for (int position : {0, 2, 3, 5, 7}) gray(m, position);
    }
  } else if (resourceId == kFileMenu) {
    m.check(40308, ctx.prefs && ctx.prefs->ReadCheckOnStartup() == 1);
    if (!deviceMode) {
      // Without a unit, File items 3, 4, 8 and 9 are grayed.
      for (int position : {3, 4, 8, 9}) gray(m, position);
    }
    if (rescue) {
      for (int position : {0, 1, 3, 4, 11, 12}) gray(m, position);
    }
  }
}

void TabBarCtrl::AttachHelp(Menu& m, int resourceId) const {
  if (!helpActive || !Translating()) return;
  for (const MenuTextSlot& slot : kMenuTextSlots) {
    // The Languages item of the Config menu gets no help text.
    if (slot.menu != resourceId || (resourceId == kConfigMenu && slot.number == kLanguagesTextNumber)) continue;
    MenuItem* item = slotItem(m, slot);
    const std::string* text = ctx.languages->MenuHelp(languageIndex, slotNumber(slot, deviceMode));
    // data points at the text held by the languages object, not at a copy; OnMenuSelect reads it
    // back as the tooltip text.
    if (item && text && !text->empty()) item->data = text;
  }
  if (MenuItem* pack = m.byId(40312))
    if (const std::string* text = ctx.languages->MenuHelp(languageIndex, kLanguagePackTextNumber); text && !text->empty())
      pack->data = text;
}

Menu TabBarCtrl::BuildMenu(int resourceId) const {
  Menu m = Menu::load(resourceId);
  ApplyTexts(m, resourceId);
  // State comes before help because ApplyState installs the pack item 40312 that AttachHelp looks
  // up by id.
  ApplyState(m, resourceId);
  m.setOwnerDrawAll(true);
  AttachHelp(m, resourceId);
  return m;
}

int TabBarCtrl::OpenMenu(int resourceId) {
  // The Memory menu never opens in rescue mode, whether or not a unit is used.
  if (resourceId == kMemoryMenu && rescueMode) return 0;
  const Win button = MenuButton(resourceId);
  // No button, or a menu already open, gives 0.
  if (!button || menu) return 0;
  Menu m = BuildMenu(resourceId);
  // Recorded before tracking so that OnCommand can match the chosen command to this menu.
  lastMenu = resourceId;
  const Rect r = ws().screenRect(button);
  // Points at a local menu, so it is valid only while trackPopupMenu runs and is cleared right
  // after.
  menu = &m;
  // The menu opens 2 px below the button's bottom-left corner.
  const int chosen = trackPopupMenu(m, hwnd, {r.l, r.b + 2});
  menu = nullptr;
  return chosen;
}

std::intptr_t TabBarCtrl::OnAppMessage(Win, std::uint32_t msg, std::intptr_t wparam, std::intptr_t lparam) {
  if (msg != WM_BUTTON_NOTIFY) return 0;
  const Win from = static_cast<Win>(lparam);
  // Only notifications from this control's own child windows are handled.
  if (ws().parentOf(from) != hwnd) return 0;
  switch (NotifyId(wparam)) {
    case kFileButton: OpenMenu(kFileMenu); break;
    case kConfigButton: OpenMenu(kConfigMenu); break;
    case kMemoryButton: OpenMenu(kMemoryMenu); break;
    default: break;
  }
  return 0;
}

void TabBarCtrl::OnLButtonDown(int x, int y, unsigned) {
  if (rescueMode) return;
  for (int i = 0; i < 2; ++i) {
    // A click on the bank already active does nothing.
    if (!kAbHit[i].contains({x, y}) || i == bank) continue;
    bank = i;
    Redraw(true);
    PostMain(UM_SELECT_PRESET, i, 1);
    return;
  }
}

void TabBarCtrl::PostMain(std::uint32_t msg, std::intptr_t wparam, std::intptr_t lparam) {
  ws().post(parent, msg, wparam, lparam);
}

void TabBarCtrl::ChooseLanguage(int index) {
  // An index past the end, or the one already chosen, is ignored; otherwise the name is stored and
  // the parent is told at once.
  if (!ctx.languages || index >= ctx.languages->Count() || index == languageIndex) return;
  languageIndex = index;
  if (ctx.prefs) ctx.prefs->WriteHelpLanguage(ctx.languages->GetName(index));
  ws().send(parent, UM_LANGUAGE_CHANGED, 0, 0);
}

void TabBarCtrl::OnCommand(std::intptr_t wparam, std::intptr_t lparam) {
  // Only plain menu commands pass: lparam 0 and a zero high word.
  if (lparam != 0 || (wparam >> 16) != 0) return;
  const int command = static_cast<int>(wparam & 0xFFFF);
  // A command from a menu other than the last one opened is dropped: 40135 (Memory) after Config
  // was opened is ignored.
  if (menuOf(command) != lastMenu) return;
  switch (command) {
    case 40129: PostMain(UM_SETUP_FILE, 1, 0); break;
    case 40130: PostMain(UM_SETUP_FILE, 0, 0); break;
    case 40266: PostMain(UM_SYNC_WRITE, 1, 1); break;
    case 40268: PostMain(UM_SYNC_WRITE, 1, 0); break;
    case 40269: PostMain(UM_SYNC_READ, 1, 0); break;
    case 40270:
    case 40308:
    // These three pass the command number itself as wparam.
    case 40309: PostMain(UM_ONLINE, command, 0); break;
    case 40271: PostMain(UM_FIRMWARE_UPDATE, 1, 0); break;
    case 40279:
      if (ctx.prefs) ctx.prefs->ResetDefaultAnswers();
      break;
    case 40280: PostMain(UM_RESET_SETTINGS, 0, 0); break;
    case 40131: PostMain(UM_CREDITS, 0, 0); break;
    case 40132: PostMain(UM_CLOSE, 0, 0); break;
    case 40133: PostMain(UM_WIZARD, 1, 0); break;
    case 40146: PostMain(UM_WORKING_MODE, 1, 0); break;
    case 40147: PostMain(UM_WORKING_MODE, 0, 0); break;
    case 40297: ws().send(parent, UM_EXTERNAL_SOURCE, 0, 0); break;
    case 40299: ws().send(parent, UM_EXTERNAL_SOURCE, 2, 0); break;
    case 40295: runDelaysCommand(parent, ctx.app, ctx.help); break;
    case 40301:
      helpActive = !helpActive;
      if (ctx.prefs) ctx.prefs->WriteHelpActive(helpActive ? 1 : 0);
      ws().send(parent, UM_HELP_ACTIVE, 0, 0);
      break;
    case 40310:
    case 40311:
    case 40312: PostMain(UM_WEB_LINK, command, 0); break;
    case 40135: PostMain(UM_PRESET_FILE, 1, -1); break;
    case 40136: PostMain(UM_PRESET_FILE, 0, -1); break;
    case 40137: PostMain(UM_PRESET_FILE, 1, bank); break;
    case 40138: PostMain(UM_PRESET_FILE, 0, bank); break;
    case 40141:
      // A copy into bank 0 is posted only from another bank; 40142 does the same for bank 1.
      if (bank != 0) PostMain(UM_PRESET_COPY, 0, bank);
      break;
    case 40142:
      if (bank != 1) PostMain(UM_PRESET_COPY, 1, bank);
      break;
    case 40140: PostMain(UM_PRESET_COPY, -1, bank); break;
    default:
      // 60002 selects language 2.
      if (command >= kLanguageCommandBase) ChooseLanguage(command - kLanguageCommandBase);
      break;
  }
}

std::intptr_t TabBarCtrl::OnMeasureItem(std::intptr_t, std::intptr_t lparam) {
  auto* info = reinterpret_cast<MeasureItemInfo*>(lparam);
  if (!info || !info->item) return 0;
  Surface probe(1, 1);
  Painter p(probe);
  const TextSize s = p.measure(info->item->text, menuFont.value_or(kSystemMenuFont));
  // Text width plus the check column plus margins on both sides: text 80 px wide with a margin of
  // 4 gives 80 + 16 + 8 = 104.
  info->width = s.width + kCheckMarkSize + 2 * itemMarginX;
  info->height = std::max(s.height, kCheckMarkSize) + 2 * itemMarginY;
  return 1;
}

std::intptr_t TabBarCtrl::OnDrawItem(std::intptr_t, std::intptr_t lparam) {
  auto* info = reinterpret_cast<DrawItemInfo*>(lparam);
  if (!info || !info->item || !info->painter) return 0;
  const MenuItem& item = *info->item;
  Painter& p = *info->painter;
  // A grayed item is never highlighted, even when selected.
  const Argb fill = !item.grayed && info->selected ? kHighlight : kMenuColour;
  const Argb text = item.grayed ? kGrayText : info->selected ? kHighlightText : kMenuText;
  p.fill(info->rect, fill);
  Rect r{info->rect.l + itemMarginX, info->rect.t + itemMarginY, info->rect.r - itemMarginX, info->rect.b - itemMarginY};
  if (item.checked)
    p.checkMark(Rect::xywh(r.l + 2, r.t + (r.height() - (kCheckMarkSize - 4)) / 2, kCheckMarkSize - 4, kCheckMarkSize - 4),
                text);
  p.text(item.text, Rect{r.l + kCheckMarkSize, r.t, r.r, r.b}, menuFont.value_or(kSystemMenuFont), text,
         TextFlag::VCenter);
  return 1;
}

void TabBarCtrl::HideTip() {
  if (showTimer) ws().killTimer(hwnd, kShowTimer);
  if (hideTimer) ws().killTimer(hwnd, kHideTimer);
  showTimer = hideTimer = false;
  if (tooltip && tooltip->visible()) tooltip->trackShow(false);
}

std::intptr_t TabBarCtrl::OnMenuSelect(std::intptr_t wparam, std::intptr_t lparam) {
  if (!tooltip || !tooltipsOn || !helpActive || !languagesAvailable) return 0;
  const int flags = static_cast<int>((wparam >> 16) & 0xFFFF);
  const auto* shown = reinterpret_cast<const Menu*>(lparam);
  // Separators are ignored, except when the menu is closing.
  if (flags != MenuFlag::Closing && (flags & MenuFlag::Separator)) return 0;
  // The same item reported again changes nothing, so the pending timer is not restarted.
  if (flags != MenuFlag::Closing && shown == selectedMenu && wparam == selectedItem) return 0;
  selectedMenu = shown;
  selectedItem = wparam;
  HideTip();
  if (flags == MenuFlag::Closing && !shown) {
    selectedMenu = nullptr;
    selectedItem = -1;
    return 0;
  }
  if (!shown) return 0;
  // Pop-up items are reported by position, the others by command.
  const int key = static_cast<int>(wparam & 0xFFFF);
  int position = -1;
  if (flags & MenuFlag::Popup) {
    position = key;
  } else {
    // The id is searched among items without a pop-up, since pop-up items arrive by position.
    for (int i = 0; i < shown->count(); ++i)
      if (shown->items()[static_cast<std::size_t>(i)].id == key && !shown->items()[static_cast<std::size_t>(i)].popup) {
        position = i;
        break;
      }
  }
  if (position < 0 || position >= shown->count()) return 0;
  const MenuItem& item = shown->items()[static_cast<std::size_t>(position)];
  const auto* text = static_cast<const std::string*>(item.data);
  if (!text || text->empty()) return 0;
  const Rect r = menuItemScreenRect(*shown, position);
  if (r.empty()) return 0;
  if (item.popup && item.popup->count() > 0) {
    // Below the menu, so that the tip never covers the cascade it opens.
    const Rect last = menuItemScreenRect(*shown, shown->count() - 1);
    tooltip->trackAt({r.l, last.b + kTipOffset});
    tooltip->setMaxWidth(std::max(1, r.width() - kTipOffset));
  } else {
    tooltip->trackAt({r.r + kTipOffset, r.t});
    tooltip->setMaxWidth(kTipMaxWidth);
  }
  tooltip->setTrackText(*text);
  // The tip appears only when the show timer fires.
  ws().setTimer(hwnd, kShowTimer, kShowDelayMs);
  showTimer = true;
  return 0;
}

void TabBarCtrl::OnTimer(std::intptr_t timer, std::intptr_t) {
  if (!tooltip) return;
  if (timer == kShowTimer) {
    ws().killTimer(hwnd, kShowTimer);
    showTimer = false;
    // A tip already visible is left alone and no hide timer is armed.
    if (!tooltip->visible()) {
      tooltip->trackShow(true);
      ws().setTimer(hwnd, kHideTimer, kHideDelayMs);
      hideTimer = true;
    }
  } else if (timer == kHideTimer) {
    ws().killTimer(hwnd, kHideTimer);
    hideTimer = false;
    if (tooltip->visible()) tooltip->trackShow(false);
  }
}

}  // namespace t5::ui
