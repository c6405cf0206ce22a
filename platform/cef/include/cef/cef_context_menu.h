#pragma once
// Context menus: the parameters of a right-click and the menu's model.

#include <vector>

#include "cef/cef_base.h"

enum cef_context_menu_type_flags_t {
  CM_TYPEFLAG_NONE = 0,
  CM_TYPEFLAG_PAGE = 1 << 0,
  CM_TYPEFLAG_FRAME = 1 << 1,
  CM_TYPEFLAG_LINK = 1 << 2,
  CM_TYPEFLAG_MEDIA = 1 << 3,
  CM_TYPEFLAG_SELECTION = 1 << 4,
  CM_TYPEFLAG_EDITABLE = 1 << 5,
};

enum cef_menu_id_t { MENU_ID_BACK = 100, MENU_ID_FORWARD = 101, MENU_ID_RELOAD = 102, MENU_ID_PRINT = 131 };

class CEF_EXPORT CefContextMenuParams : public CefBaseRefCounted {
 public:
  static CefRefPtr<CefContextMenuParams> Create(int type_flags);
  int GetTypeFlags() const { return type_flags_; }
  CefString GetLinkUrl() const { return link_url_; }
  void SetLinkUrl(const CefString& url) { link_url_ = url; }

 private:
  int type_flags_ = 0;
  CefString link_url_;
  IMPLEMENT_REFCOUNTING(CefContextMenuParams);
};

class CEF_EXPORT CefMenuModel : public CefBaseRefCounted {
 public:
  static CefRefPtr<CefMenuModel> Create();
  bool Clear() {
    items_.clear();
    return true;
  }
  size_t GetCount() const { return items_.size(); }
  bool AddItem(int command_id, const CefString& label) {
    items_.push_back({command_id, label});
    return true;
  }
  int GetCommandIdAt(size_t index) const { return index < items_.size() ? items_[index].first : -1; }
  CefString GetLabelAt(size_t index) const { return index < items_.size() ? items_[index].second : CefString(); }

 private:
  std::vector<std::pair<int, CefString>> items_;
  IMPLEMENT_REFCOUNTING(CefMenuModel);
};
