/*
 * Runs the course list manager against a local server with a self-signed certificate and checks
 * the courses, exam files, step order and result codes it makes of folder listings. The fixture
 * writes a configuration with the server's port, gives the manager the certificate and empties its
 * list; a test then sets the reply and LoadCourseList fetches and digests it. The manager and the
 * class data are process-wide singletons, so state is put back around the fixture's tests. The
 * last test needs no server and hands replies straight to OnAnalyResponse.
 */
#include "native/course/CourseListMgr.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <json/reader.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <fstream>
#include <memory>

#include "AppDoc.h"
#include "HttpTestServer.h"
#include "Utility/common/NestingDepth.h"
#include "business/BusinessCourse.h"
#include "course_fixture.h"
#include "util/Base64.h"
#include "util/MD5.h"

namespace {

using client::CBusiDataMgr;
using client::CourseListMgr;
using client::course::_qor_course_file;
using client::course::_qor_course_info;
using qortest::Answer;
using qortest::HttpTestServer;

// The app1 segment is the AppID that UseConfig writes into config.xml; the two have to change
// together, or the answer is set under a path that is not requested.
constexpr char kPath[] = "/Lumaroom/AppKey/app1/BusinessSystem/CloudDriver";
// Becomes the default course with id 1: h5Id is text here but ends up as the number 77, both as
// sourceId and as the key of the course's one file, which takes the two sites as its urls.
constexpr char kH5[] = R"({"name":"H","h5PageCount":4,"h5Id":"77","h5Sites":["http://a","http://b"]})";

Json::Value Parse(const std::string& text) {
  Json::Value value;
  Json::Reader().parse(text, value);
  return value;
}

// A listed folder 500: a converted PDF and PPT, an unconverted PDF, media,
// exam files and files to skip.
const char kTree[] = R"({"statusCode":0,"data":[
 {"type":1,"id":101,"pid":500,"name":"A.PDF","fullPath":"/A.PDF","fileSize":1000,"unavailable":0,"ext":{"pageCount":3}},
 {"type":0,"id":201,"pid":500,"name":"A_pdf","fullPath":"/A_pdf","unavailable":0,"ext":{"sourceId":101}},
 {"type":1,"id":301,"pid":201,"name":"1.png","fullPath":"/A_pdf/1.png","fileSize":10,
  "downloadInfoList":[{"mediaStream":0,"url":"http://x/1.png"}]},
 {"type":1,"id":302,"pid":201,"name":"2.png","fullPath":"/A_pdf/2.png","fileSize":11},
 {"type":1,"id":303,"pid":201,"name":"3.png","fullPath":"/A_pdf/3.png","fileSize":12},
 {"type":1,"id":102,"pid":500,"name":"B.pdf","fullPath":"/sub/B.pdf","fileSize":5,"unavailable":0,"ext":{"pageCount":0}},
 {"type":1,"id":103,"pid":500,"name":"C.ppt","fullPath":"/C.ppt","fileSize":7,"unavailable":0,"ext":{"pageCount":2}},
 {"type":0,"id":203,"pid":500,"name":"C_ppt","fullPath":"/C_ppt","unavailable":0,"ext":{"sourceId":103}},
 {"type":1,"id":311,"pid":203,"name":"2-1.png","fullPath":"/C_ppt/2-1.png","fileSize":1},
 {"type":1,"id":312,"pid":203,"name":"1-2.png","fullPath":"/C_ppt/1-2.png","fileSize":1},
 {"type":1,"id":313,"pid":203,"name":"1-1.png","fullPath":"/C_ppt/1-1.png","fileSize":1},
 {"type":0,"id":209,"pid":500,"name":"X_doc","fullPath":"/X_doc","unavailable":0,"ext":{"sourceId":103}},
 {"type":1,"id":109,"pid":500,"name":"D.pptx","fullPath":"/D.pptx","fileSize":1,"unavailable":0},
 {"type":1,"id":110,"pid":500,"name":"noext","fullPath":"/noext","fileSize":1,"unavailable":0},
 {"type":1,"id":104,"pid":500,"name":"e.edu","fullPath":"/e.edu","downloadInfoList":[{"mediaStream":1,"m3u8":"http://m"}]},
 {"type":1,"id":105,"pid":500,"name":"e.edu","fullPath":"/e.edu"},
 {"type":1,"id":106,"pid":600,"name":"f.edu","fullPath":"/sub/f.edu"},
 {"type":1,"id":111,"pid":500,"name":"a\\..\\g.edu","fullPath":"/a\\..\\g.edu"},
 {"type":1,"id":107,"pid":500,"name":"v.MP4","fullPath":"/v.MP4","fileSize":70,"unavailable":0},
 {"type":1,"id":108,"pid":600,"name":"s.mp3","fullPath":"/m/s.mp3","fileSize":30,"unavailable":0},
 7, "x", null
]})";

// Members are destroyed in reverse order of declaration, so the server and the document object go
// before dir_, the folder that holds their files.
class CourseListTest : public ::testing::Test {
 protected:
  // The steps depend on each other: the certificate files must exist before the server is built
  // from them, and the port is known only once the server exists, so the configuration comes
  // third.
  void SetUp() override {
    ASSERT_TRUE(HttpTestServer::MakeSelfSignedCertificate(dir_ / "cert.pem", dir_ / "key.pem"));
    server_ = std::make_unique<HttpTestServer>(dir_ / "cert.pem", dir_ / "key.pem");
    UseConfig(server_->port());
    CBusiDataMgr* busi = CBusiDataMgr::GetInstance();
    // These settings outlast a test. FolderZeroAddsOnlyTheDefaultsWithoutARequest changes the
    // first two, so they are set here for whichever test runs next.
    busi->SetPrepareLesson(false);
    busi->SetH5Courseware(kH5);
    busi->SetServerOffset(0);
    // Reads the whiteboard numbers from this test's own database, so the first converted slides
    // get 000001 whatever earlier tests numbered.
    busi->LoadClassTavlaNumbers(db_.folder());
    mgr()->SetCaFile(dir_ / "cert.pem");
    mgr()->OnEnterClassRsp(Json::Value());
  }
  void TearDown() override {
    mgr()->OnEnterClassRsp(Json::Value());
    mgr()->SetCaFile("");
  }

  // Can be called again in the middle of a test to move the client to another port, as
  // FailedAttemptsAreRetriedThreeTimes does.
  void UseConfig(int port) {
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // before AppDocIml is constructed.
    std::ofstream(dir_ / "config.xml") << "<business_info><AppID>app1</AppID><AppToken>tok</AppToken>"
                                          "<ServerIP>127.0.0.1</ServerIP><ServerPort>"
                                       << port << "</ServerPort></business_info>";
    // Destroys the old object first; assigning the result of make_unique alone would have two
    // document objects alive for a moment.
    doc_.reset();
    doc_ = std::make_unique<client::AppDocIml>(dir_.path() + "/");
  }
  // The status is the HTTP one. The statusCode inside the body is separate, and the tests vary the
  // two independently.
  void Serve(const std::string& body, int status = 200) {
    Answer answer;
    answer.status = status;
    answer.body = body;
    server_->SetAnswer(kPath, answer);
  }
  static CourseListMgr* mgr() { return CourseListMgr::GetInstance(); }
  // Uses EXPECT because ASSERT macros need a function returning void; a missing course is reported
  // with its id and a default info comes back.
  static _qor_course_info Course(int64_t id) {
    _qor_course_info info;
    EXPECT_TRUE(mgr()->GetCourse(id, info)) << id;
    return info;
  }
  // Keeps the order of the manager's JSON list, so comparisons check order as well as membership.
  // With filter 100 the tests here get all listed courses.
  std::vector<int64_t> Ids(int filter) {
    Json::Value list;
    mgr()->GetCoursesJson(list, filter);
    std::vector<int64_t> ids;
    for (const Json::Value& entry : list) ids.push_back(entry["id"].asInt64());
    return ids;
  }

  coursetest::DbFixture db_;
  qortest::TempDir dir_;
  std::unique_ptr<client::AppDocIml> doc_;
  std::unique_ptr<HttpTestServer> server_;
};

TEST_F(CourseListTest, RequestIsSignedAndTheTreeBecomesCourses) {
  Serve(kTree);
  // The signature holds the second in which the request was made, which the test cannot read back,
  // so it takes the clock on both sides and tries every second between.
  const long long before = std::time(nullptr);
  ASSERT_EQ(0, mgr()->LoadCourseList(500, 9, 0));
  const long long after = std::time(nullptr);

  const auto requests = server_->Requests();
  ASSERT_EQ(1u, requests.size());
  const Json::Value body = Parse(requests[0].body);
  EXPECT_EQ("listFolderRecursion", body["action"].asString());
  EXPECT_EQ(500, body["folderId"].asInt64());
  EXPECT_EQ(9, body["classId"].asInt64());
  bool signed_ok = false;
  for (long long t = before; t <= after; ++t) {
    // AppID, AppToken and time are joined without separators: app1, tok and 1700000000 give
    // app1tok1700000000. The hex digest is compared in upper case.
    std::string sig = MD5("app1tok" + std::to_string(t)).HexDigest();
    std::transform(sig.begin(), sig.end(), sig.begin(), ::toupper);
    // Query and header must match for the same second, which shows that both came from one clock
    // reading.
    signed_ok = signed_ok || (requests[0].query.at("sig") == sig &&
                              requests[0].Header("AuthorizationV2") == client::Base64Encode("app1:" + std::to_string(t)));
  }
  EXPECT_TRUE(signed_ok) << requests[0].query.at("sig");

  // Converted PDF: the folder is the course, named after its source.
  const _qor_course_info pdf = Course(201);
  EXPECT_EQ(kCoursePdf, pdf.type);
  EXPECT_EQ("A.PDF", pdf.sourceName);
  EXPECT_EQ(101, pdf.sourceId);
  EXPECT_EQ(3, pdf.pageCount);
  EXPECT_EQ(0, pdf.unavailable);
  // The listed folder's id becomes the first path segment: /A_pdf turns into /500/A_pdf.
  EXPECT_EQ("/500/A_pdf", pdf.fullPath);
  // 10 + 11 + 12, the three page images; the 1000 bytes of the source PDF are not counted.
  EXPECT_EQ(33, pdf.totalSize);
  ASSERT_EQ(3u, pdf.files.size());
  EXPECT_EQ("/500/A_pdf", pdf.files.at(301).path);
  ASSERT_EQ(1u, pdf.files.at(301).urls.size());
  EXPECT_EQ("http://x/1.png", pdf.files.at(301).urls[0].url);
  _qor_course_info unused;
  // The source file is no course of its own once its converted folder stands for it.
  EXPECT_FALSE(mgr()->GetCourse(101, unused));

  const _qor_course_info bad = Course(102);
  EXPECT_EQ(kCoursePdf, bad.type);
  // The listing says unavailable 0, but this PDF has pageCount 0 and no converted folder, and so
  // is reported as unavailable.
  EXPECT_EQ(1, bad.unavailable);
  EXPECT_EQ("/500/sub", bad.path);
  EXPECT_TRUE(bad.files.empty());

  // Converted PPT: pages sorted, a whiteboard number stored.
  const _qor_course_info ppt = Course(203);
  EXPECT_EQ(kCoursePpt, ppt.type);
  std::vector<std::string> names;
  for (const auto& page : ppt.pages) names.push_back(page.name);
  EXPECT_EQ((std::vector<std::string>{"1-1.png", "1-2.png", "2-1.png"}), names);
  // The listing gives 2-1, 1-2, 1-1; sorted by page and then step, the first is 1-1.png with id
  // 313.
  EXPECT_EQ(313, ppt.firstPageFileId);
  EXPECT_STREQ("000001", ppt.tavlaNo);
  // The last two fields are the course id and its number, stored as plain 1 and shown as the six
  // digits 000001.
  EXPECT_EQ("7|c1|u1|203|1\n", coursetest::Sql(db_.file(), "SELECT * FROM ppt_tavla"));

  EXPECT_EQ(kCourseMp4, Course(107).type);
  EXPECT_EQ("/500/v.MP4", Course(107).fullPath);
  EXPECT_EQ("/500/m/s.mp3", Course(108).fullPath);
  // 103 is represented by folder 203, D.pptx has no converted folder, noext has no extension, and
  // X_doc names source 103 without being its C_ppt folder.
  for (int64_t skipped : {103, 109, 110, 209}) EXPECT_FALSE(mgr()->GetCourse(skipped, unused)) << skipped;

  // Exam files: top level only, first of a name kept, no way out of the folder.
  CBusiDataMgr::GetInstance()->SetCourseFolder("/tmp/course\\");
  // The backslash that ends the course folder comes out as a slash in the joined path.
  EXPECT_EQ("/tmp/course/500/e.edu", mgr()->GetExamFilePath("e.edu"));
  EXPECT_EQ("", mgr()->GetExamFilePath("f.edu"));
  EXPECT_EQ("", mgr()->GetExamFilePath("a\\..\\g.edu"));
  mgr()->VisitExamFiles([](CourseListMgr::ExamMap& exams) {
    ASSERT_EQ(1u, exams.count("e.edu"));
    EXPECT_EQ(104, exams.at("e.edu").id);
    ASSERT_EQ(1u, exams.at("e.edu").urls.size());
    EXPECT_TRUE(exams.at("e.edu").urls[0].mediaStream);
    EXPECT_EQ("http://m", exams.at("e.edu").urls[0].url);
  });

  // The defaults 0 and 1 lead, then the slides, the PDFs and the media, with ascending ids within
  // each kind.
  EXPECT_EQ((std::vector<int64_t>{0, 1, 203, 102, 201, 107, 108}), Ids(100));
  Json::Value list;
  mgr()->GetCoursesJson(list, 100);
  EXPECT_FALSE(list[5].isMember("total"));  // media have no page total
  EXPECT_EQ(3, list[4]["total"].asInt());
  EXPECT_EQ(101, list[4]["source_id"].asInt64());
  // The class here is 7, not the 9 passed to LoadCourseList and sent in the request.
  EXPECT_EQ(7, list[4]["class_id"].asInt64());
}

// Lists the same tree twice, the second time with save type 2 instead of 0, so the differences
// show which fields a repeat carries over.
TEST_F(CourseListTest, ListingAgainKeepsMediaAndNumbersAndResetsConvertedPages) {
  Serve(kTree);
  ASSERT_EQ(0, mgr()->LoadCourseList(500, 9, 0));
  // The step 0 given for a converted document is held as 1, as the check of curSubPage shows.
  mgr()->SetCoursePage(201, 2, 0);
  mgr()->SetCoursePage(107, 5, 5);
  EXPECT_EQ(2, Course(201).curPage);
  EXPECT_EQ(1, Course(201).curSubPage);
  ASSERT_EQ(0, mgr()->LoadCourseList(500, 9, 2));

  // The repeat puts the converted PDF back from page 2 to page 1, while the video keeps its
  // position 5.
  EXPECT_EQ(1, Course(201).curPage);
  EXPECT_EQ(5, Course(107).curPage);
  EXPECT_EQ(2, Course(107).saveType);
  EXPECT_EQ(2, Course(201).saveType);
  EXPECT_STREQ("000001", Course(203).tavlaNo);
  // Still one row: the repeat uses the stored number again instead of adding another.
  EXPECT_EQ("1\n", coursetest::Sql(db_.file(), "SELECT count(*) FROM ppt_tavla"));
  std::map<int64_t, int32_t> numbers;
  EXPECT_EQ(2, CBusiDataMgr::GetInstance()->GetTavlaNumbers(numbers));
  // The unconverted PDF kept its first save location; the whiteboard always passes.
  EXPECT_EQ((std::vector<int64_t>{0, 1, 102}), Ids(2));

  // A new class entry reloads the stored number for the course.
  mgr()->OnEnterClassRsp(Json::Value());
  // The order matters: the class entry empties the list, the numbers are read back from the
  // database, and only then can the listing find the stored one.
  CBusiDataMgr::GetInstance()->LoadClassTavlaNumbers(db_.folder());
  ASSERT_EQ(0, mgr()->LoadCourseList(500, 9, 0));
  EXPECT_STREQ("000001", Course(203).tavlaNo);
}

TEST_F(CourseListTest, NextStepWalksStepsThenPages) {
  Serve(kTree);
  ASSERT_EQ(0, mgr()->LoadCourseList(500, 9, 0));
  struct Case {
    int page, step;
    bool found;
    int64_t file;
    int flag;
  };
  // The steps in order are 1-1 (313), 1-2 (312) and 2-1 (311). From 1-1 the next is 312 on the
  // same page, flag 0; from 1-2 it is 311 on a new page, flag 1; after 2-1 there is none.
  const Case cases[] = {{1, 1, true, 312, 0}, {1, 2, true, 311, 1}, {2, 1, false, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page * 10 + c.step);
    mgr()->SetCoursePage(203, c.page, c.step);
    int flag = 0;
    _qor_course_file file;
    _qor_course_info info;
    EXPECT_EQ(c.found, mgr()->GetNextStep(203, flag, file, info));
    if (c.found) EXPECT_EQ(c.file, file.id);
    EXPECT_EQ(c.flag, flag);
  }
  int flag = 0;
  _qor_course_file file;
  _qor_course_info info;
  EXPECT_FALSE(mgr()->GetNextStep(201, flag, file, info));  // not slides

  int64_t id = 0;
  // Pages are found by the number in the file name, counted from 1: page 2 is 2.png, file 302.
  ASSERT_TRUE(mgr()->FindCoursePage("/500/A_pdf", 2, id, file));
  EXPECT_EQ(201, id);
  EXPECT_EQ(302, file.id);
  EXPECT_FALSE(mgr()->FindCoursePage("/500/A_pdf", 9, id, file));
}

TEST_F(CourseListTest, FolderZeroAddsOnlyTheDefaultsWithoutARequest) {
  ASSERT_EQ(0, mgr()->LoadCourseList(0, 9, 0));
  EXPECT_TRUE(server_->Requests().empty());
  EXPECT_EQ((std::vector<int64_t>{0, 1}), Ids(100));
  // The whiteboard has 50 pages in a class and, as the second half of the test shows, 1 page while
  // a lesson is prepared.
  EXPECT_EQ(50, Course(0).pageCount);
  const _qor_course_info h5 = Course(1);
  EXPECT_EQ(kCourseH5, h5.type);
  EXPECT_EQ(77, h5.sourceId);
  EXPECT_EQ(4, h5.pageCount);
  ASSERT_EQ(1u, h5.files.count(77));
  EXPECT_EQ(2u, h5.files.at(77).urls.size());

  mgr()->OnLeaveClass();
  CBusiDataMgr::GetInstance()->SetPrepareLesson(true);
  CBusiDataMgr::GetInstance()->SetH5Courseware("");
  coursetest::LogCapture log("CourseList");
  ASSERT_EQ(0, mgr()->LoadCourseList(-3, 9, 0));
  EXPECT_EQ((std::vector<int64_t>{0}), Ids(100));
  EXPECT_EQ(1, Course(0).pageCount);
  EXPECT_TRUE(log->Has("Parse json faild when add h5course."));
  CBusiDataMgr::GetInstance()->SetPrepareLesson(false);
}

TEST_F(CourseListTest, ServerAnswersGiveTheirCodes) {
  struct Case {
    const char* body;
    int result;
  };
  // A statusCode counts as a number or as digits in text; a missing or non-numeric one gives -1,
  // as does a body that is not JSON. Zero with an empty list is a success.
  const Case cases[] = {
      {R"({"statusCode":"5002"})", 5002}, {R"({"statusCode":5003})", 5003}, {R"({"data":[]})", -1},
      {R"({"statusCode":"oops"})", -1},   {"not json", -1},                 {R"({"statusCode":"0","data":[]})", 0},
  };
  coursetest::LogCapture log("CourseList");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    Serve(c.body);
    EXPECT_EQ(c.result, mgr()->LoadCourseList(500, 9, 0));
  }
  // Proves that at least one request line was seen; without it the loop would pass on a log that
  // has none.
  bool masked = false;
  for (const std::string& line : log->Lines()) {
    if (line.rfind("RequestFolderRecursion. url = ", 0) != 0) continue;
    masked = true;
    EXPECT_NE(std::string::npos, line.find("CloudDriver?sig=***, body = ")) << line;
  }
  EXPECT_TRUE(masked);
}

// The JSON reader recurses once per level and throws where a value lies
// 1,000 levels deep: a listing nested that deep is refused as one that does
// not parse, nothing thrown, and the deepest that the bound lets through
// still lists its course.
TEST_F(CourseListTest, ListingsNestedPastTheBoundAreRefused) {
  auto listing = [](int depth, const std::string& innermost) {
    // The root object, "data" and the item take three levels, "ext" a fourth.
    const int inner = depth - 4;
    return R"({"statusCode":0,"data":[{"type":1,"id":101,"pid":500,"name":"A.mp4","fullPath":"/A.mp4",)"
           R"("fileSize":5,"unavailable":0,"ext":{"deep":)" +
           std::string(inner, '[') + innermost + std::string(inner, ']') + "}}]}";
  };
  // The object case starts from kMaxNestingDepth - 2 because its innermost object is a level of
  // its own: 998 + 1 = 999.
  const struct {
    const char* name;
    std::string body;
    int result;
  } cases[] = {
      {"999 levels, a value innermost", listing(vantor::kMaxNestingDepth - 1, "1"), 0},
      {"999 levels, the innermost an object", listing(vantor::kMaxNestingDepth - 2, R"({"a":"b"})"), 0},
      {"1,000 levels, a value innermost", listing(vantor::kMaxNestingDepth, "1"), -1},
      {"1,000 levels, a value after a comment", listing(vantor::kMaxNestingDepth, "/* */ 1"), -1},
      {"1,000 levels, nothing innermost", listing(vantor::kMaxNestingDepth, ""), -1},
      {"1,000 arrays and one byte", std::string(1000, '[') + "1", -1},
      {"1,001 arrays", std::string(1001, '['), -1},
      {"100,000 arrays", std::string(100000, '['), -1},
      {"arrays in an object", R"({"statusCode":0,"data":)" + std::string(100000, '['), -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Empties the list, so course 101 from an accepted case cannot be found after a refused one.
    mgr()->OnEnterClassRsp(Json::Value());
    Serve(c.body);
    // No case expects 1, so a load that throws also shows up as a wrong result.
    int result = 1;
    EXPECT_NO_THROW(result = mgr()->LoadCourseList(500, 9, 0));
    EXPECT_EQ(c.result, result);
    _qor_course_info info;
    EXPECT_EQ(c.result == 0, mgr()->GetCourse(101, info));
  }
}

TEST_F(CourseListTest, FailedAttemptsAreRetriedThreeTimes) {
  Serve("{}", 500);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(500, mgr()->LoadCourseList(500, 9, 0));
  // Three attempts have two pauses between them, hence the factor 2.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2 * CourseListMgr::kRetryPauseMs));
  EXPECT_EQ(3u, server_->Requests().size());

  // Nobody listening: the transfer's own code, never success.
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  // sin_port is still 0, so the system picks a free port, which getsockname then reads back.
  ASSERT_EQ(0, bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr));
  ASSERT_EQ(0, getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len));
  UseConfig(ntohs(addr.sin_port));  // bound but not listening: connections are refused
  const int result = mgr()->LoadCourseList(500, 9, 0);
  close(fd);
  EXPECT_NE(0, result);
  EXPECT_NE(200, result);
}

}  // namespace

namespace {

TEST(CourseListHostile, OddItemsAreSkippedWithoutHarm) {
  coursetest::DbFixture db;
  CourseListMgr* mgr = CourseListMgr::GetInstance();
  mgr->OnEnterClassRsp(Json::Value());
  // The replies are valid JSON with values of the wrong kind, so they get past the parser and
  // exercise the handling of the fields themselves.
  const char* const replies[] = {
      R"({"statusCode":[],"data":[]})",
      R"({"statusCode":{"a":1}})",
      R"([1,2,3])",
      R"({"statusCode":"0","data":{"type":1}})",
      R"({"statusCode":"0","data":[
        {"type":"1","id":"5","name":".edu","fullPath":""},
        {"type":1,"id":1e30,"name":"x.mp4","fullPath":7,"ext":[1],"downloadInfoList":{"url":"u"}},
        {"type":0,"id":9,"name":"self_ppt","fullPath":"/self_ppt","ext":{"sourceId":9,"pageCount":4}},
        {"type":0,"id":8,"name":"n_pdf","fullPath":"/n_pdf","ext":{"sourceId":1.5}},
        {"type":1,"id":12,"name":"p.ppt","fullPath":"/p.ppt","unavailable":0,"ext":{"pageCount":2}},
        {"type":0,"id":13,"name":"p_ppt","fullPath":"/p_ppt","unavailable":0,"ext":{"sourceId":12}},
        {"type":1,"id":14,"pid":13,"name":"-.png","fullPath":"p_ppt"},
        {"type":1,"id":15,"pid":"13","name":"1-1.png","fullPath":"/p_ppt/1-1.png"},
        {"type":1,"id":16,"pid":13,"name":"99999999999999999999-x","fullPath":"/p_ppt/q"}
      ]})",
  };
  // Nothing is checked between replies; the first ones pass by neither throwing nor crashing, and
  // the checks below read what the last one left.
  for (const char* reply : replies) mgr->OnAnalyResponse(reply, 0, 500);
  _qor_course_info info;
  EXPECT_FALSE(mgr->GetCourse(9, info));  // a folder is not its own source
  EXPECT_FALSE(mgr->GetCourse(8, info));
  ASSERT_TRUE(mgr->GetCourse(13, info));
  EXPECT_EQ(2u, info.files.size());  // pid given as text is no parent
  // "-.png" has no digits and counts as page 0, so it sorts first; the name with twenty nines
  // sorts last.
  EXPECT_EQ(0, info.pages.front().page);
  EXPECT_EQ(INT32_MAX, info.pages.back().page);  // held, not wrapped
  mgr->OnEnterClassRsp(Json::Value());
}

}  // namespace
