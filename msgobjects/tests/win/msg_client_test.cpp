// A host of our own: message objects made by CoCreateInstance from the registered library, every
// IMsgObject method called through the interface.
#include <windows.h>

#include <cstring>
#include <string>

#include "gtest/gtest.h"
#include "test_support.h"
#include "zlmsg.h"

using namespace zltest;

namespace {

// Takes message objects through their whole interface as a client would: opening, content getters,
// file attributes, alert state, comparison, list cells, saving as text and printing. A test
// describes a message in MessageFields, Opened writes it to the test's folder and opens an object
// on it, and the object's answers are compared with the fields, the file on disk or a recorded
// metafile. Content is read once and then kept, while attribute calls go to the file each time, so
// several tests change or delete the file behind an open object. Objects stay in made_ until
// TearDown, which also checks that loading left no key in the registry.
const char kVolatileBase[] = "Software\\Aldrith\\Shared Technology\\Volatile Storage";

class MessageClient : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_EQ(Regsvr32(LibraryPath(), false), 0); }
  static void TearDownTestSuite() { Regsvr32(LibraryPath(), true); }

  void SetUp() override { ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr))); }
  void TearDown() override {
    // References are dropped before the library may be unloaded, and the registry is checked last,
    // when no object is left that could still hold a key.
    for (IMsgObject* m : made_) m->Release();
    made_.clear();
    CoFreeUnusedLibraries();
    CoUninitialize();
    // No load leaves a store key behind, whatever the file held.
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, kVolatileBase));
  }

  // The caller gets a borrowed pointer; made_ holds the reference. A test that releases an object
  // early has to remove it from made_ as well.
  IMsgObject* Make() {
    IMsgObject* m = nullptr;
    HRESULT hr = CoCreateInstance(CLSID_MsgObject, nullptr, CLSCTX_INPROC_SERVER, IID_IMsgObject,
                                  reinterpret_cast<void**>(&m));
    EXPECT_EQ(hr, S_OK);
    if (m) made_.push_back(m);
    return m;
  }

  // A message object opened on a new file written from fields.
  IMsgObject* Opened(const std::string& name, const MessageFields& fields, HRESULT want = S_OK) {
    std::string path = dir_ / name;
    EXPECT_TRUE(WriteMessage(path, fields));
    IMsgObject* m = Make();
    EXPECT_EQ(m->Open(path.c_str(), FALSE), want) << name;
    return m;
  }

  TempDir dir_{"client"};
  std::vector<IMsgObject*> made_;
};

// A file that ends early is read as far as it goes: its complete records stand, and a count it
// no longer holds counts as 0. Cut at every length, a message opens once its subject is whole,
// never with a part of a value, and keeps opening as more of the file is there.
TEST_F(MessageClient, AFileThatEndsEarlyKeepsItsCompleteRecords) {
  MessageFields fields;
  fields.subject = "Whole subject";
  fields.body = "Whole body.";
  fields.links = {{1, "one"}};
  std::string full_path = dir_ / "20000101000000000.ZLTIP";
  ASSERT_TRUE(WriteMessage(full_path, fields));
  const std::vector<uint8_t> full = ReadBytes(full_path);
  ASSERT_GT(full.size(), 8u);
  size_t first_open = 0;
  // Tries the lengths from 0 up to one byte short of the whole file, each in a file and an object
  // of its own.
  for (size_t len = 0; len < full.size(); ++len) {
    std::string path = dir_ / ("20000101000000001." + std::to_string(len) + ".ZLTIP");
    ASSERT_TRUE(WriteBytes(path, std::vector<uint8_t>(full.begin(), full.begin() + len)));
    IMsgObject* m = Make();
    HRESULT hr = m->Open(path.c_str(), FALSE);
    if (hr == S_OK) {
      // Remembers the shortest length that opens. Length 0 cannot be it, so 0 can mean that none
      // has opened yet.
      if (!first_open) first_open = len;
      LPCSTR subject = nullptr;
      ASSERT_EQ(m->GetSubject(&subject), S_OK);
      EXPECT_STREQ(subject, "Whole subject") << len;
      LPCSTR body = nullptr;
      ASSERT_EQ(m->GetBody(&body), S_OK);
      // The body may still be missing when the cut falls before its end, but then it has to be
      // empty: a part such as "Whole bo" would be a failure.
      EXPECT_TRUE(!*body || std::strcmp(body, "Whole body.") == 0) << len << ": " << body;
    } else {
      EXPECT_EQ(hr, E_FAIL) << len;
      // Once some length has opened, failing at a longer one would mean that extra bytes made the
      // file worse.
      EXPECT_EQ(first_open, 0u) << "opened at " << first_open << " bytes but not at " << len;
    }
    // Released in the loop so that objects do not pile up over all the lengths; pop_back takes out
    // the pointer Make has just added.
    m->Release();
    made_.pop_back();
    DeleteFileA(path.c_str());
  }
  EXPECT_GT(first_open, 8u);
  // Without only its last subkey count (the last link item's, 4 bytes): everything is there.
  std::string path = dir_ / "20000101000000002.ZLTIP";
  // The missing count is taken as 0, which is what it held, so nothing is lost by the cut.
  ASSERT_TRUE(WriteBytes(path, std::vector<uint8_t>(full.begin(), full.end() - 4)));
  IMsgObject* m = Make();
  ASSERT_EQ(m->Open(path.c_str(), FALSE), S_OK);
  LPCSTR body = nullptr;
  ASSERT_EQ(m->GetBody(&body), S_OK);
  EXPECT_STREQ(body, "Whole body.");
}

TEST_F(MessageClient, OpenLoadsOrDefersAndNeedsASubject) {
  IMsgObject* m = Make();
  EXPECT_EQ(m->Open(nullptr, FALSE), E_INVALIDARG);
  EXPECT_EQ(m->Open("", TRUE), E_INVALIDARG);
  int id = -1;
  EXPECT_EQ(m->GetId(&id), E_FAIL) << "nothing to load";
  // TRUE defers the load, so even a missing file is accepted; the failure shows only at the first
  // getter.
  EXPECT_EQ(m->Open((dir_ / "missing.ZLTIP").c_str(), TRUE), S_OK) << "deferred: not read";
  EXPECT_EQ(m->GetId(&id), E_FAIL);
  EXPECT_EQ(m->Reserved(), S_OK);

  MessageFields no_subject;
  no_subject.subject = "";
  // The file is well formed and lacks only a subject, which is enough for the load to fail.
  IMsgObject* empty = Opened("20000101000000000.ZLTIP", no_subject, E_FAIL);
  EXPECT_EQ(empty->GetId(&id), E_FAIL);
  EXPECT_EQ(empty->IsUnread(), 1) << "attributes work without content";

  // A deferred message loads on the first call that needs content.
  std::string path = dir_ / "20000101000000001.ZLTIP";
  ASSERT_TRUE(WriteMessage(path, MessageFields{}));
  IMsgObject* later = Make();
  EXPECT_EQ(later->Open(path.c_str(), TRUE), S_OK);
  EXPECT_EQ(later->GetId(&id), S_OK);
  // 17 is the identifier a default MessageFields carries.
  EXPECT_EQ(id, 17);
  // Loaded is final: the file is not read again.
  MessageFields changed;
  changed.id = "99";
  // The file now says 99, but the object goes on answering 17. The half file made from it below
  // gives 99, which shows that the rewrite did reach the disk.
  ASSERT_TRUE(WriteMessage(path, changed));
  EXPECT_EQ(later->GetId(&id), S_OK);
  EXPECT_EQ(id, 17);
  // A file that is not a message, and one that ends early.
  ASSERT_TRUE(WriteBytes(dir_ / "junk.ZLTIP", {'j', 'u', 'n', 'k', 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(Make()->Open((dir_ / "junk.ZLTIP").c_str(), FALSE), E_FAIL);
  std::vector<uint8_t> whole = ReadBytes(path);
  whole.resize(whole.size() / 2);
  ASSERT_TRUE(WriteBytes(dir_ / "short.ZLTIP", whole));
  // Its first half holds the whole header: it opens with what it holds.
  IMsgObject* half = Make();
  EXPECT_EQ(half->Open((dir_ / "short.ZLTIP").c_str(), FALSE), S_OK);
  EXPECT_EQ(half->GetId(&id), S_OK);
  EXPECT_EQ(id, 99);
}

TEST_F(MessageClient, ContentGetters) {
  MessageFields fields;
  fields.id = "-5";
  fields.subject = "Keep your definitions current";
  // Priority is matched whatever its case: "Hig" here and "hig" in the sort test both count as
  // high, which is reported as 2.
  fields.priority = "Hig";
  fields.body = "Line one\r\nLine two";
  IMsgObject* m = Opened("20001231235959123.ZLUPD", fields);
  int id = 0, pri = -1;
  LPCSTR subject = nullptr, body = nullptr;
  EXPECT_EQ(m->GetId(&id), S_OK);
  EXPECT_EQ(id, -5);
  EXPECT_EQ(m->GetPriority(&pri), S_OK);
  EXPECT_EQ(pri, 2);
  EXPECT_EQ(m->GetSubject(&subject), S_OK);
  EXPECT_STREQ(subject, fields.subject);
  EXPECT_EQ(m->GetBody(&body), S_OK);
  EXPECT_STREQ(body, fields.body);
  // The stamp of the name is UTC; the message gives it in local time.
  SYSTEMTIME utc{2000, 12, 0, 31, 23, 59, 59, 123}, want{}, got{};
  FILETIME ft, local;
  ASSERT_TRUE(SystemTimeToFileTime(&utc, &ft) && FileTimeToLocalFileTime(&ft, &local) &&
              FileTimeToSystemTime(&local, &want));
  EXPECT_EQ(m->GetDate(&got), S_OK);
  EXPECT_EQ(std::memcmp(&got, &want, sizeof got), 0)
      << got.wYear << "-" << got.wMonth << "-" << got.wDay << " " << got.wHour << ":" << got.wMinute;
  EXPECT_EQ(m->GetId(nullptr), E_INVALIDARG);
  EXPECT_EQ(m->GetPriority(nullptr), E_INVALIDARG);
  EXPECT_EQ(m->GetSubject(nullptr), E_INVALIDARG);
  EXPECT_EQ(m->GetBody(nullptr), E_INVALIDARG);
  EXPECT_EQ(m->GetDate(nullptr), E_INVALIDARG);
  // The start of the loaded program image can be read but not written, so a check for null alone
  // would not be enough to refuse it.
  EXPECT_EQ(m->GetDate(reinterpret_cast<SYSTEMTIME*>(GetModuleHandleA(nullptr))), E_INVALIDARG)
      << "a read-only address is refused";
}

TEST_F(MessageClient, GetFileNameBufferSizes) {
  IMsgObject* m = Opened("20000101000000000.ZLTIP", MessageFields{});
  std::string path = dir_ / "20000101000000000.ZLTIP";
  DWORD n = DWORD(path.size());
  // The size has to leave room for the terminating null. For a path of 40 characters, 0, 1, 39 and
  // 40 are refused and 41 is the first that fits; a refusal writes nothing, not even a shortened
  // path.
  for (DWORD size : {DWORD(0), DWORD(1), n - 1, n}) {
    char buf[MAX_PATH + 1];
    std::memset(buf, 'x', sizeof buf);
    EXPECT_EQ(m->GetFileName(buf, size), TYPE_E_BUFFERTOOSMALL) << size;
    EXPECT_EQ(buf[0], 'x') << "buffer untouched";
  }
  char buf[MAX_PATH + 1];
  EXPECT_EQ(m->GetFileName(buf, n + 1), S_OK);
  EXPECT_EQ(std::string(buf), path);
}

TEST_F(MessageClient, AttributeMarks) {
  IMsgObject* m = Opened("20000101000000000.ZLPRD", MessageFields{});
  std::string path = dir_ / "20000101000000000.ZLPRD";
  EXPECT_EQ(m->IsUnread(), 1) << "a new file has its archive attribute";
  EXPECT_EQ(m->SetReadOnly(TRUE), S_OK);
  EXPECT_EQ(m->IsWritable(), 0);
  EXPECT_NE(GetFileAttributesA(path.c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
  EXPECT_EQ(m->MarkRead(TRUE), S_OK);
  DWORD a = GetFileAttributesA(path.c_str());
  // Setting file attributes replaces the whole set, so marking as read has to carry over the bits
  // it does not mean to change.
  EXPECT_NE(a & FILE_ATTRIBUTE_READONLY, 0u) << "marking read keeps the read-only mark";
  if (a & FILE_ATTRIBUTE_ARCHIVE) {
    // Wine on a Unix file system reports the archive attribute as always set and cannot clear
    // it, so the read mark itself cannot be seen here; on Windows it is cleared.
    std::printf("note: the archive attribute cannot be cleared on this file system\n");
    EXPECT_EQ(m->IsUnread(), 1);
  } else {
    EXPECT_EQ(m->IsUnread(), 0);
    EXPECT_EQ(m->MarkRead(FALSE), S_OK);
    EXPECT_EQ(m->IsUnread(), 1);
  }
  // The mark has to be off again before the file is deleted below, as DeleteFile refuses a
  // read-only file.
  EXPECT_EQ(m->SetReadOnly(FALSE), S_OK);
  EXPECT_EQ(m->IsWritable(), 1);
  EXPECT_EQ(GetFileAttributesA(path.c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
  ASSERT_TRUE(DeleteFileA(path.c_str()));
  // These calls return their answer and their failure through the same value: 1 or 0 when the file
  // can be asked, E_FAIL when it is gone.
  EXPECT_EQ(m->IsUnread(), E_FAIL);
  EXPECT_EQ(m->MarkRead(TRUE), E_FAIL);
  EXPECT_EQ(m->IsWritable(), E_FAIL);
  EXPECT_EQ(m->SetReadOnly(TRUE), E_FAIL);
  int id = 0;
  EXPECT_EQ(m->GetId(&id), S_OK) << "content stays loaded";
}

TEST_F(MessageClient, AlertState) {
  // Dates are fixed far from the present so that results do not depend on the day of the run. In
  // the third case the date lies far ahead, but an alert lead of 40000, read as days, is about 109
  // years and reaches back to around 1990, so the alert is due while deletion is not. 29 February
  // 2001 does not exist and counts as no expiration.
  struct Case {
    const char* expiration;
    const char* alert_before;
    const char* delete_after;
    DWORD want;
    HRESULT hr;
  } cases[] = {
      {"20000630000000000", "5", "10", ALERT_DUE_FLAG | DELETE_DUE_FLAG, S_OK},  // long past
      {"20990630000000000", "5", "10", 0, S_OK},                               // far ahead
      {"20990630000000000", "40000", "0", ALERT_DUE_FLAG, S_OK},              // alert window open
      {"20010229000000000", "5", "10", 0, S_FALSE},                           // invalid: never
      {"", "5", "10", 0, S_FALSE},
  };
  int n = 0;
  for (const auto& c : cases) {
    MessageFields fields;
    fields.expiration = c.expiration;
    fields.alert_before = c.alert_before;
    fields.delete_after = c.delete_after;
    IMsgObject* m = Opened("2000010100000000" + std::to_string(n++) + ".ZLTIP", fields);
    DWORD flags = 0;
    EXPECT_EQ(m->GetAlertState(&flags), c.hr) << c.expiration;
    EXPECT_EQ(flags, c.want) << c.expiration;
    if (c.hr == S_OK) {
      flags = 1;  // the caller's other bits stay
      EXPECT_EQ(m->GetAlertState(&flags), S_OK);
      EXPECT_EQ(flags, c.want | 1);
    }
    EXPECT_EQ(m->GetAlertState(nullptr), E_INVALIDARG);
  }
  // Never loaded: no expiration, and GetAlertState does not load.
  MessageFields past;
  past.expiration = "20000630000000000";
  std::string path = dir_ / "20000101000000009.ZLTIP";
  ASSERT_TRUE(WriteMessage(path, past));
  IMsgObject* deferred = Make();
  ASSERT_EQ(deferred->Open(path.c_str(), TRUE), S_OK);
  // Without an expiration the whole value becomes 0, including bits the caller had set; on S_OK,
  // as checked above, such bits are kept.
  DWORD flags = 7;
  EXPECT_EQ(deferred->GetAlertState(&flags), S_FALSE);
  EXPECT_EQ(flags, 0u);
}

TEST_F(MessageClient, DuplicatesAndSortOrder) {
  MessageFields a, b, c;
  a.id = "17";
  a.subject = "apple";
  a.priority = "low";
  b.id = "17";
  b.subject = "Banana";
  b.priority = "hig";
  c.id = "18";
  // The empty subject makes this message fail to load, which gives an object whose content calls
  // fail.
  c.subject = "";
  IMsgObject* ma = Opened("20000101000000000.ZLTIP", a);
  IMsgObject* mb = Opened("20000102000000000.ZLTIP", b);
  IMsgObject* broken = Opened("20000103000000000.ZLTIP", c, E_FAIL);
  MessageFields d;
  d.id = "18";
  IMsgObject* md = Opened("20000104000000000.ZLTIP", d);
  EXPECT_EQ(ma->IsOtherMessage(mb), S_OK) << "same identifier in another file";
  EXPECT_EQ(ma->IsOtherMessage(md), S_FALSE);
  EXPECT_EQ(ma->IsOtherMessage(nullptr), E_INVALIDARG);
  EXPECT_EQ(ma->IsOtherMessage(broken), E_FAIL) << "the other's failure comes back as it is";
  EXPECT_EQ(broken->IsOtherMessage(ma), E_FAIL);

  // Only the sign of the result is compared, as its size is not promised. The field numbers are
  // those of the list columns: subject 0, priority 3, date 4. A positive sign puts mine after
  // other, so the low priority ma gives 1 against the high priority mb.
  struct Case {
    IMsgObject* mine;
    IMsgObject* other;
    int field;
    int sign;
  } cases[] = {
      {ma, mb, 0, -1}, {mb, ma, 0, 1},  {ma, ma, 0, 0},   // subject, case-insensitive
      {ma, mb, 3, 1},  {mb, ma, 3, -1}, {mb, mb, 3, 0},   // higher priority first
      {ma, mb, 4, 1},  {mb, ma, 4, -1}, {ma, ma, 4, 0},   // newer first
      {ma, mb, 1, 0},  {ma, mb, 2, 0},  {ma, mb, 99, 0},  // no order
      {ma, broken, 0, 0},                                 // other's getter failed
  };
  for (const auto& k : cases) {
    // Starting from a value that is not 0 shows that Compare really writes the result in the cases
    // that expect no order.
    int r = 12345;
    EXPECT_EQ(k.mine->Compare(k.other, k.field, &r), S_OK) << k.field;
    EXPECT_EQ((r > 0) - (r < 0), k.sign) << "field " << k.field << " result " << r;
  }
  int r = 0;
  EXPECT_EQ(ma->Compare(nullptr, 0, &r), E_INVALIDARG);
  EXPECT_EQ(ma->Compare(mb, 0, nullptr), E_INVALIDARG);
  // The two sides are treated differently: a failure of the object's own content is returned,
  // while a failure of the other one, the last case above, counts as equal with S_OK.
  EXPECT_EQ(broken->Compare(ma, 0, &r), E_FAIL);
}

TEST_F(MessageClient, DisplayInformationForListCells) {
  MessageFields fields;
  fields.subject = "A subject longer than ten";
  fields.priority = "low";
  fields.links = {{2, "two"}, {1, "one"}};
  IMsgObject* m = Opened("20000101120000000.ZLTIP", fields);
  IMsgObject* plain = Opened("20000101120000001.ZLTIP", MessageFields{});
  // Sends one request as a list would and hands back the item as the message left it. The image
  // starts at -99, a value no answer uses, so an untouched field can be told from one set to 0.
  auto ask = [](IMsgObject* msg, int sub, UINT mask, char* buf, int size, LVITEMA& out) {
    NMLVDISPINFOA info{};
    info.item.mask = mask;
    info.item.iSubItem = sub;
    info.item.pszText = buf;
    info.item.cchTextMax = size;
    info.item.iImage = -99;
    HRESULT hr = msg->GetDispInfo(&info);
    out = info.item;
    return hr;
  };
  char buf[128];
  LVITEMA item;
  ASSERT_EQ(ask(m, 0, LVIF_TEXT | LVIF_IMAGE, buf, sizeof buf, item), S_OK);
  EXPECT_STREQ(buf, fields.subject);
  EXPECT_EQ(item.iImage, 0) << "unread";
  // Six bytes hold five characters and the terminating null, so the subject is cut to "A sub".
  ASSERT_EQ(ask(m, 0, LVIF_TEXT, buf, 6, item), S_OK);
  EXPECT_STREQ(buf, "A sub") << "cut to the buffer";
  EXPECT_EQ(item.iImage, -99);
  // Columns 1 to 3 show a picture instead of text: they answer a text request by changing the mask
  // to LVIF_IMAGE. Picture 6 is what comes back when there is nothing to mark, as for a message
  // without links in column 1 or a writable one in column 2.
  struct ImageCase {
    IMsgObject* msg;
    int sub;
    int image;
  } images[] = {{m, 1, 2}, {plain, 1, 6}, {m, 2, 6}, {m, 3, 5}, {plain, 3, 6}};
  for (const auto& c : images) {
    ASSERT_EQ(ask(c.msg, c.sub, LVIF_TEXT, buf, sizeof buf, item), S_OK);
    EXPECT_EQ(item.mask, UINT(LVIF_IMAGE)) << c.sub;
    EXPECT_EQ(item.iImage, c.image) << c.sub;
  }
  ASSERT_EQ(m->SetReadOnly(TRUE), S_OK);
  ASSERT_EQ(ask(m, 2, LVIF_TEXT, buf, sizeof buf, item), S_OK);
  EXPECT_EQ(item.iImage, 3) << "read-only mark";
  m->SetReadOnly(FALSE);
  // The date column: weekday, short date and time without seconds of the local stamp.
  SYSTEMTIME t;
  ASSERT_EQ(m->GetDate(&t), S_OK);
  char day[64], date[64], time[64];
  // The expected text is built with the same user locale as the message uses, so the test holds
  // under any regional setting. With US formats and local time equal to UTC it would read "Sat
  // 1/1/2000 12:00 PM".
  GetDateFormatA(LOCALE_USER_DEFAULT, 0, &t, "ddd", day, sizeof day);
  GetDateFormatA(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &t, nullptr, date, sizeof date);
  GetTimeFormatA(LOCALE_USER_DEFAULT, TIME_NOSECONDS, &t, nullptr, time, sizeof time);
  ASSERT_EQ(ask(m, 4, LVIF_TEXT, buf, sizeof buf, item), S_OK);
  EXPECT_EQ(std::string(buf), std::string(day) + " " + date + " " + time);
  // No text asked, no buffer: nothing changes.
  std::strcpy(buf, "kept");
  // An image request alone is not answered, even for the subject cell; the picture comes only
  // along with text.
  ASSERT_EQ(ask(m, 0, LVIF_IMAGE, buf, sizeof buf, item), S_OK);
  EXPECT_STREQ(buf, "kept");
  EXPECT_EQ(item.iImage, -99);
  // With no buffer the request is left alone as a whole, picture included, and still returns S_OK.
  ASSERT_EQ(ask(m, 0, LVIF_TEXT | LVIF_IMAGE, nullptr, 10, item), S_OK);
  EXPECT_EQ(item.iImage, -99);
  ASSERT_EQ(ask(m, 7, LVIF_TEXT, buf, sizeof buf, item), S_OK);
  EXPECT_STREQ(buf, "kept");
  EXPECT_EQ(m->GetDispInfo(nullptr), E_INVALIDARG);
}

TEST_F(MessageClient, SaveAsTextWritesSubjectBodyAndLinks) {
  MessageFields fields;
  fields.subject = "Subject line";
  fields.body = "Body\r\nline";
  fields.links = {{2, "two"}, {1, "one"}};
  IMsgObject* m = Opened("20000101000000000.ZLTIP", fields);
  std::string out = dir_ / "saved.txt";
  // The old content is longer than the text to be saved, so leftover x characters would show if
  // the file were not cut first.
  ASSERT_TRUE(WriteBytes(out, std::vector<uint8_t>(500, 'x')));  // replaced, not overwritten
  ASSERT_EQ(m->SaveAsText(out.c_str()), S_OK);
  std::vector<uint8_t> bytes = ReadBytes(out);
  // The line break inside the body comes out as a blank, and the links follow their sequence
  // numbers, not the order in which they were given.
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()),
            "Subject line\r\n\r\nBody line\r\n"
            "\r\n\r\none\r\n\r\nhttp://example.com/one\r\n"
            "\r\n\r\ntwo\r\n\r\nhttp://example.com/two\r\n");
  MessageFields bare;
  bare.body = "";
  IMsgObject* plain = Opened("20000101000000001.ZLTIP", bare);
  ASSERT_EQ(plain->SaveAsText(out.c_str()), S_OK);
  bytes = ReadBytes(out);
  // Without body and links only the heading remains: the default subject and an empty line.
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "Subject\r\n\r\n");
  EXPECT_EQ(m->SaveAsText((dir_ / "no such folder\\x.txt").c_str()), E_FAIL);
  EXPECT_EQ(m->SaveAsText(nullptr), E_FAIL);
}

// The text lines an enhanced metafile draws, in order (empty ones left out).
int CALLBACK CollectText(HDC, HANDLETABLE*, const ENHMETARECORD* rec, int, LPARAM data) {
  auto* lines = reinterpret_cast<std::vector<std::string>*>(data);
  if (rec->iType == EMR_EXTTEXTOUTW || rec->iType == EMR_EXTTEXTOUTA) {
    // The ANSI and the wide record share one layout, so the cast serves both. The string's offset
    // counts from the start of the record.
    const auto* t = reinterpret_cast<const EMREXTTEXTOUTW*>(rec);
    const char* base = reinterpret_cast<const char*>(rec) + t->emrtext.offString;
    std::string line;
    if (rec->iType == EMR_EXTTEXTOUTW) {
      const wchar_t* w = reinterpret_cast<const wchar_t*>(base);
      // The text in a record need not end in a null, so its length is passed in both calls: the
      // first asks for the size, the second converts.
      int n = WideCharToMultiByte(CP_ACP, 0, w, int(t->emrtext.nChars), nullptr, 0, nullptr, nullptr);
      line.resize(size_t(n));
      if (n) WideCharToMultiByte(CP_ACP, 0, w, int(t->emrtext.nChars), &line[0], n, nullptr, nullptr);
    } else {
      line.assign(base, t->emrtext.nChars);
    }
    if (!line.empty()) lines->push_back(line);
  }
  // A zero would stop the enumeration at this record.
  return 1;
}

TEST_F(MessageClient, PrintDrawsHeadingDatePriorityBodyAndLinks) {
  MessageFields fields;
  fields.subject = "Printed subject";
  fields.priority = "low";
  std::string body;
  // Sixty paragraphs, each followed by an empty line, make sure that wrapping and line order are
  // tested on a long body.
  for (int i = 1; i <= 60; ++i) body += "Paragraph " + std::to_string(i) + "\r\n\r\n";
  fields.body = body.c_str();
  fields.links = {{1, "A link"}};
  IMsgObject* m = Opened("20000101120000000.ZLTIP", fields);
  HDC dc = CreateEnhMetaFileA(nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(dc, nullptr);
  PRINTDLGA pd{};
  pd.lStructSize = sizeof pd;
  // The metafile takes the printer's place and records the drawing calls, so the output can be
  // read back without a device.
  pd.hDC = dc;
  // Print selects fonts of its own. If one stayed selected, the caller would get back a changed
  // device context.
  HGDIOBJ font_before = GetCurrentObject(dc, OBJ_FONT);
  EXPECT_EQ(m->Print(&pd), S_OK);
  EXPECT_EQ(GetCurrentObject(dc, OBJ_FONT), font_before) << "the caller's font is selected again";
  // Closing ends the recording and uses up dc, so the font has to be compared before this.
  HENHMETAFILE emf = CloseEnhMetaFile(dc);
  ASSERT_NE(emf, nullptr);
  std::vector<std::string> lines;
  EnumEnhMetaFile(nullptr, emf, CollectText, &lines, nullptr);
  DeleteEnhMetaFile(emf);
  // The printed date has to match the date column of the list, so the expected text is taken from
  // the message itself.
  char date[128] = "";
  NMLVDISPINFOA info{};
  info.item.mask = LVIF_TEXT;
  info.item.iSubItem = 4;
  info.item.pszText = date;
  info.item.cchTextMax = sizeof date;
  ASSERT_EQ(m->GetDispInfo(&info), S_OK);
  std::vector<std::string> want = {"Printed subject", std::string("Date: ") + date, "Priority: Low"};
  // The trailing blank belongs to the expected line: as in the saved text, a line break in the
  // body turns into a blank.
  for (int i = 1; i <= 60; ++i) want.push_back("Paragraph " + std::to_string(i) + " ");
  want.push_back("A link");
  want.push_back("http://example.com/A link");
  EXPECT_EQ(lines, want);
  // No document can be started on no device: nothing printed, and still S_OK.
  pd.hDC = nullptr;
  EXPECT_EQ(m->Print(&pd), S_OK);
  EXPECT_EQ(m->Print(nullptr), E_INVALIDARG);
}

// The heights at which an enhanced metafile draws its text lines, in order (empty ones left out).
int CALLBACK CollectHeights(HDC, HANDLETABLE*, const ENHMETARECORD* rec, int, LPARAM data) {
  auto* heights = reinterpret_cast<std::vector<long>*>(data);
  if (rec->iType == EMR_EXTTEXTOUTW || rec->iType == EMR_EXTTEXTOUTA) {
    const auto* t = reinterpret_cast<const EMREXTTEXTOUTW*>(rec);
    // Takes the y of the text's reference point. Empty strings are skipped because they would add
    // heights for lines that show nothing.
    if (t->emrtext.nChars > 0) heights->push_back(t->emrtext.ptlReference.y);
  }
  return 1;
}

// A metafile (a print preview) takes every page into one picture: each page is drawn below the
// one before it, never over it.
TEST_F(MessageClient, PrintOnAMetafileDrawsEachPageBelowTheOneBefore) {
  MessageFields fields;
  std::string body;
  for (int i = 1; i <= 150; ++i) body += "Line " + std::to_string(i) + "\r\n\r\n";
  fields.body = body.c_str();
  IMsgObject* m = Opened("20000101120000000.ZLTIP", fields);
  HDC dc = CreateEnhMetaFileA(nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(dc, nullptr);
  // The height of one page as the device context reports it; it has to be read while dc is still
  // open.
  const int page_height = GetDeviceCaps(dc, VERTRES);
  PRINTDLGA pd{};
  pd.lStructSize = sizeof pd;
  pd.hDC = dc;
  EXPECT_EQ(m->Print(&pd), S_OK);
  HENHMETAFILE emf = CloseEnhMetaFile(dc);
  ASSERT_NE(emf, nullptr);
  std::vector<long> heights;
  EnumEnhMetaFile(nullptr, emf, CollectHeights, &heights, nullptr);
  DeleteEnhMetaFile(emf);
  // Three heading lines and 150 body lines make 153. The exact count also shows that no line was
  // lost or wrapped at a page break.
  ASSERT_EQ(heights.size(), 3u + 150u) << "subject, date, priority and every line";
  // Heights have to grow strictly. If a new page started again at the top, its first line would
  // have a smaller y than the last line of the page before.
  for (size_t i = 1; i < heights.size(); ++i)
    ASSERT_LT(heights[i - 1], heights[i])
        << "line " << i << " is drawn at or above the one before it";
  // Guards the test itself: with less than two pages of text, the order of heights would say
  // little about page breaks.
  EXPECT_GT(heights.back(), 2L * page_height) << "the text takes more than two pages";
}

}  // namespace
