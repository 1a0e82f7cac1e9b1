#include "linuxui/dynamic_tabs.h"

#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>

#include "linuxui/shared_widgets.h"

namespace qor {

namespace {

// Counts up for the life of a scope.
class TCounterGuard {
 public:
  explicit TCounterGuard(int& Counter) : FCounter(Counter) { ++FCounter; }
  ~TCounterGuard() { --FCounter; }
  TCounterGuard(const TCounterGuard&) = delete;
  TCounterGuard& operator=(const TCounterGuard&) = delete;

 private:
  int& FCounter;
};

}  // namespace

TDynamicTabs::TDynamicTabs(const QString& AddCaption, int Limit, QWidget* Parent)
    : QWidget(Parent), FLimit(Limit) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  FBar = new QTabBar(this);
  FBar->setExpanding(false);
  FBar->setDrawBase(true);
  FStack = new QStackedWidget(this);
  FStack->setFrameShape(QFrame::StyledPanel);
  layout->addWidget(FBar);
  layout->addWidget(FStack, 1);

  FEmpty = new QWidget(FStack);
  FStack->addWidget(FEmpty);
  FAddPage = new QWidget(FStack);
  auto* addLayout = new QVBoxLayout(FAddPage);
  FAddButton = new QPushButton(QStringLiteral("Add"), FAddPage);
  FAddButton->setObjectName(QStringLiteral("Button_Add"));
  // It acts on Space or a click; it never stands as the dialog's default button.
  FAddButton->setAutoDefault(false);
  addLayout->addWidget(FAddButton, 0, Qt::AlignLeft | Qt::AlignTop);
  addLayout->addStretch(1);
  FStack->addWidget(FAddPage);
  {
    TCounterGuard quiet(FQuiet);
    FBar->addTab(AddCaption);
  }
  ShowCurrentPage();

  connect(FBar, &QTabBar::currentChanged, this, [this](int) { TabChanged(); });
  connect(FAddButton, &QPushButton::clicked, this, [this] { AddFromAddTab(); });
}

void TDynamicTabs::AddFixedPage(QWidget* Page, const QString& Caption) {
  {
    TCounterGuard quiet(FQuiet);
    FStack->addWidget(Page);
    FBar->insertTab(FixedCount(), Caption);
    FFixed.push_back(Page);
    if (FixedCount() == 1) FBar->setCurrentIndex(0);
  }
  ShowCurrentPage();
}

void TDynamicTabs::SetSharedPage(QWidget* Page) {
  FShared = Page;
  if (FStack->indexOf(Page) < 0) FStack->addWidget(Page);
  ShowCurrentPage();
}

int TDynamicTabs::AddFromAddTab() {
  if (CurrentTab() != AddTabIndex()) return -1;
  if (Count() >= FLimit) {
    UpdateAddVisible();
    return -1;
  }
  const int index = AddTab();
  // The new page may want more room than the dialog opened with, as one opened without a tab.
  if (index >= 0 && isVisible()) FitDialogToScreen(window());
  return index;
}

int TDynamicTabs::AddTab(void* Data) {
  if (Count() >= FLimit) return -1;
  QWidget* page = OnCreatePage ? OnCreatePage() : nullptr;
  const int index = Count();
  {
    TCounterGuard quiet(FQuiet);
    if (page != nullptr) FStack->addWidget(page);
    FBar->insertTab(AddTabIndex(), QString());
    FTabs.push_back({page, Data});
  }
  if (OnAdded) OnAdded(index);
  {
    TCounterGuard quiet(FQuiet);
    FBar->setCurrentIndex(FixedCount() + index);
    UpdateAddVisible();
  }
  ShowCurrentPage();
  return index;
}

bool TDynamicTabs::RemoveCurrent(int Fallback) {
  const int current = Current();
  int order = 0;
  {
    TCounterGuard silent(FSilent);
    if (current >= 0) {
      order = FixedCount() + 1 + current;
      RemoveTab(current);
    } else if (Fallback >= 0) {
      order = Fallback;
    } else {
      const int tab = CurrentTab();
      order = tab < FixedCount() ? tab : tab + 1;
    }
    ChooseFrom(order);
  }
  if (OnCurrentChanged) OnCurrentChanged(Current());
  return current >= 0;
}

void TDynamicTabs::RemoveTab(int Index) {
  if (Index < 0 || Index >= Count()) return;
  QWidget* page = FTabs[static_cast<size_t>(Index)].Page;
  {
    TCounterGuard quiet(FQuiet);
    TCounterGuard silent(FSilent);
    FTabs.erase(FTabs.begin() + Index);
    FBar->removeTab(FixedCount() + Index);
    if (page != nullptr) {
      FStack->removeWidget(page);
      delete page;
    }
    UpdateAddVisible();
  }
  ShowCurrentPage();
}

void TDynamicTabs::RemoveAll() {
  while (Count() > 0) RemoveTab(Count() - 1);
}

QWidget* TDynamicTabs::Page(int Index) const {
  return Index >= 0 && Index < Count() ? FTabs[static_cast<size_t>(Index)].Page : nullptr;
}

void* TDynamicTabs::Data(int Index) const {
  return Index >= 0 && Index < Count() ? FTabs[static_cast<size_t>(Index)].Data : nullptr;
}

void TDynamicTabs::SetData(int Index, void* Data) {
  if (Index >= 0 && Index < Count()) FTabs[static_cast<size_t>(Index)].Data = Data;
}

QString TDynamicTabs::Caption(int Index) const {
  return Index >= 0 && Index < Count() ? FBar->tabText(FixedCount() + Index) : QString();
}

void TDynamicTabs::SetCaption(int Index, const QString& Caption) {
  if (Index >= 0 && Index < Count()) FBar->setTabText(FixedCount() + Index, Caption);
}

int TDynamicTabs::Current() const {
  const int index = FBar->currentIndex() - FixedCount();
  return index >= 0 && index < Count() ? index : -1;
}

void TDynamicTabs::SetCurrent(int Index) {
  if (Index >= 0 && Index < Count()) SetCurrentTab(FixedCount() + Index);
}

int TDynamicTabs::CurrentTab() const {
  return FBar->currentIndex();
}

void TDynamicTabs::SetCurrentTab(int Tab) {
  TCounterGuard quiet(FQuiet);
  FBar->setCurrentIndex(Tab);
}

bool TDynamicTabs::IsAddVisible() const {
  return FBar->isTabVisible(AddTabIndex());
}

QWidget* TDynamicTabs::CurrentPage() const {
  return FStack->currentWidget();
}

void TDynamicTabs::TabChanged() {
  if (FQuiet == 0 && CurrentTab() == AddTabIndex()) {
    AddFromAddTab();
    return;
  }
  ShowCurrentPage();
  if (FSilent == 0 && OnCurrentChanged) OnCurrentChanged(Current());
}

void TDynamicTabs::ShowCurrentPage() {
  const int tab = CurrentTab();
  QWidget* page = FEmpty;
  if (tab >= 0 && tab < FixedCount()) {
    page = FFixed[static_cast<size_t>(tab)];
  } else if (const int index = Current(); index >= 0) {
    QWidget* own = FTabs[static_cast<size_t>(index)].Page;
    page = own != nullptr ? own : FShared != nullptr ? FShared : FEmpty;
  } else if (tab == AddTabIndex()) {
    page = FAddPage;
  }
  FStack->setCurrentWidget(page);
}

void TDynamicTabs::UpdateAddVisible() {
  FBar->setTabVisible(AddTabIndex(), Count() < FLimit);
}

void TDynamicTabs::ChooseFrom(int OrderIndex) {
  const int fixed = FixedCount();
  const int pages = fixed + Count() + 2;
  const int design = fixed;
  auto visible = [&](int Order) {
    if (Order == design) return false;
    if (Order == pages - 1) return IsAddVisible();
    return true;
  };
  auto tabOf = [&](int Order) { return Order < design ? Order : Order - 1; };
  int choice = pages - 1;
  const int span = pages - 1;
  for (int tries = 0; tries <= pages; ++tries) {
    const int order = (OrderIndex + tries) % span;
    if (visible(order)) {
      choice = order;
      break;
    }
  }
  SetCurrentTab(tabOf(choice));
  ShowCurrentPage();
}

}  // namespace qor
