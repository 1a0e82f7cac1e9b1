#pragma once

// Tabs the user adds and removes (IPsec tunnels, L2TP client connections, VPN tunnels): fixed
// pages first, then the added tabs, then the tab "Add", which adds a tab when the user selects
// it or presses its button. A new tab stands just before "Add" and becomes current; at the limit
// "Add" hides, and it comes back after a removal.
//
// A tab shows its own page, or the shared page when it has none (one frame showing the item of
// the current tab). After a removal the next current tab is chosen in the page order that still
// counts the design page of the original layout: hidden, right after the fixed pages.

#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

class QPushButton;
class QStackedWidget;
class QTabBar;

namespace qor {

class TDynamicTabs : public QWidget {
 public:
  TDynamicTabs(const QString& AddCaption, int Limit, QWidget* Parent = nullptr);

  // Makes the page of a new tab (null: the tab shows the shared page). The tabs own their pages.
  std::function<QWidget*()> OnCreatePage;
  // A tab was added (from "Add" or by AddTab); its index among the added tabs.
  std::function<void(int Index)> OnAdded;
  // The current tab changed, by the user or the program; its index among the added tabs, -1 on a
  // fixed page or "Add".
  std::function<void(int Index)> OnCurrentChanged;

  // A page before the added tabs, never removed.
  void AddFixedPage(QWidget* Page, const QString& Caption);
  void SetSharedPage(QWidget* Page);
  int Limit() const { return FLimit; }

  // What "Add" does, selected or pressed: nothing unless "Add" is current; at the limit only
  // hides "Add". A shown window grows to show the new page where the screen allows. The new tab's
  // index, or -1.
  int AddFromAddTab();
  // A new tab just before "Add", made current; -1 at the limit.
  int AddTab(void* Data = nullptr);
  // Removes the current added tab and chooses the next current tab; when no added tab is current
  // nothing is removed and the choice starts at the current page, or at Fallback when given.
  // True when a tab was removed.
  bool RemoveCurrent(int Fallback = -1);
  // Removes an added tab without choosing another.
  void RemoveTab(int Index);
  void RemoveAll();

  int Count() const { return static_cast<int>(FTabs.size()); }
  QWidget* Page(int Index) const;
  void* Data(int Index) const;
  void SetData(int Index, void* Data);
  QString Caption(int Index) const;
  void SetCaption(int Index, const QString& Caption);
  // Among the added tabs; -1 on a fixed page or "Add".
  int Current() const;
  void SetCurrent(int Index);
  // Tab bar positions: fixed pages, added tabs, "Add".
  int CurrentTab() const;
  void SetCurrentTab(int Tab);
  int AddTabIndex() const { return FixedCount() + Count(); }
  bool IsAddVisible() const;
  // The page shown now.
  QWidget* CurrentPage() const;

  QTabBar* TabBar() const { return FBar; }
  QPushButton* AddButton() const { return FAddButton; }

 private:
  struct TTab {
    QWidget* Page;
    void* Data;
  };
  int FixedCount() const { return static_cast<int>(FFixed.size()); }
  void TabChanged();
  void ShowCurrentPage();
  void UpdateAddVisible();
  // The page order with the hidden design page: fixed pages, design, added tabs, "Add".
  void ChooseFrom(int OrderIndex);

  QTabBar* FBar;
  QStackedWidget* FStack;
  QWidget* FAddPage;
  QPushButton* FAddButton;
  QWidget* FShared = nullptr;
  QWidget* FEmpty;
  std::vector<QWidget*> FFixed;
  std::vector<TTab> FTabs;
  int FLimit;
  // Set while the program moves the current tab: selecting "Add" then adds nothing.
  int FQuiet = 0;
  // Set while a removal moves the current tab: the owner hears of the final choice only.
  int FSilent = 0;
};

}  // namespace qor
