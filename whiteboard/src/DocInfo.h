// A document of a room (a whiteboard, id 0..1000, or a shared document) with
// its pages, and a room with its documents. No locks of their own: callers
// hold the manager lock.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tavla {

class PageInfo;

constexpr int32_t kDefaultBoardPages = 50;
// The most pages a document may have. Page counts come from peers (shares,
// join answers, conversion notices); a larger one is refused before
// anything is made for it. Converted courseware runs to some hundred
// pages; 10,000 is far beyond any real document, and its page table
// stays small.
constexpr int32_t kMaxDocPages = 10000;
constexpr int32_t kSharedDocBoardWidth = 400;
constexpr int32_t kSharedDocBoardHeight = 600;

class DocInfo {
 public:
  // The board form: doc 0 of a new room.
  DocInfo(int32_t docId, int32_t pageCount);
  DocInfo(int32_t docId, const std::string& fileName, int32_t pageCount, const std::string& url,
          const std::string& owner, int32_t curPage);
  ~DocInfo();
  DocInfo(const DocInfo&) = delete;
  DocInfo& operator=(const DocInfo&) = delete;

  void setPagesReady() { isPagesReady = 1; }
  void setDownload() { isDownload = 1; }
  int32_t getDownload() const { return isDownload; }
  void setImageType(int32_t type) { imageType = type; }
  int32_t getImageType() const { return imageType; }
  void setNewTimestamp(uint64_t ts);
  uint64_t getTimestamp() const { return timestamp; }
  int32_t getPageCount() const { return static_cast<int32_t>(pages.size()); }
  int findPage(int pageId) const;
  // The page, made on first use; null outside 1..getPageCount().
  PageInfo* getPageInfo(int pageId) const;
  int removePage(int pageId);
  int insertPage(int pageId);
  void getImageSize(int32_t& width, int32_t& height) const;
  void setImageInfo(int32_t width, int32_t height, float scaleU, float scaleV);
  std::string getOwner() const { return owner; }
  void setBoardViewPort(int32_t x, int32_t y, int32_t width, int32_t height);
  bool isWhiteBoard() const;

  int32_t docId;
  int32_t isPagesReady = 0;
  int32_t isDownload = 0;
  int32_t curPage = 1;
  int32_t imageType = 0;  // 0 png, 1 jpg, 2 bmp
  std::string url;
  int32_t pageCount = 0;  // follows page inserts and removals
  std::string fileName;
  std::string owner;
  uint64_t timestamp = 0;
  // Owned; pages 1..n. A page is made when first asked for
  // (getPageInfo): until then its slot is null.
  mutable std::vector<PageInfo*> pages;
  int32_t imageWidth = 0, imageHeight = 0;
  float scaleX = 1.0f, scaleY = 1.0f;
  int32_t boardWidth = 0, boardHeight = 0;

 private:
  void makeBoardPages(int32_t count);
  PageInfo* makePage(int32_t pageId) const;

  // What a page gets when it is made: a board's view port, or a local
  // document's image being at hand.
  int32_t boardX = 0, boardY = 0;
  bool boardViewSet = false;
  bool localImages = false;
};

class RoomInfo {
 public:
  explicit RoomInfo(int64_t roomId);
  ~RoomInfo();
  RoomInfo(const RoomInfo&) = delete;
  RoomInfo& operator=(const RoomInfo&) = delete;

  int64_t getRoomId() const { return roomId; }
  int hasDoc(int32_t docId) const { return getDoc(docId) != nullptr ? 1 : 0; }
  DocInfo* getDoc(int32_t docId) const;
  // 0 for null or an id already held (the caller deletes `doc`); 1 when added,
  // and 1 without adding for another doc 0.
  int addDoc(DocInfo* doc);
  int removeDoc(int32_t docId);

  int64_t roomId;
  std::vector<DocInfo*> docs;  // owned, in order of addition
};

}  // namespace tavla
