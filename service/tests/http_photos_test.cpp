// Photos, the photo store and incident reports over HTTP, against the real binary: the three-step
// upload, every refusal of the store (type, length, first bytes, spent or forged addresses, path
// tricks in the id), who may see and add what, the clearing away of abandoned uploads, and the
// demo data. Also the key a message was sent with, which lets a device tell that a queued message
// arrived.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>

#include "db.hpp"
#include "demo.hpp"
#include "photos/photos.hpp"

namespace umbra::test {
namespace {

// Runs uploads, reads, incident reports and chat messages against a live service, checking its
// answers together with the files and rows it leaves behind. A photo takes three steps in order:
// ask() gets an id and an upload address, put() sends the bytes to the store's own port after
// split() has cut the address apart, and confirm() makes the photo appear in the job's list. Tests
// about age rewrite dates in the database or on the files instead of waiting. The incident and
// chat tests use the demo server without the photo helpers.
struct Url {
  int port = 0;
  std::string path;  // path and query
};

Url split(const std::string& url) {
  // http://127.0.0.1:PORT/objects/…
  auto host_end = url.find('/', 7);
  auto colon = url.rfind(':', host_end);
  return {std::stoi(url.substr(colon + 1, host_end - colon - 1)), url.substr(host_end)};
}

// An answer from the store, used for reads as well as uploads. Status 0 means that no answer came
// at all.
struct Put {
  int status = 0;
  std::string body;
  httplib::Headers headers;
};

// Sends bytes to the store. An override replaces the path and query but keeps the port, which is
// how forged addresses reach the same store. No sign-in token goes along: the address itself
// carries the permission.
Put put(const Url& url, const std::string& type, const std::string& bytes, const std::string& path_override = "") {
  httplib::Client c("127.0.0.1", url.port);
  c.set_read_timeout(20, 0);
  auto res = c.Put((path_override.empty() ? url.path : path_override).c_str(), bytes, type.c_str());
  if (!res) return {};
  return {res->status, res->body, res->headers};
}

// Fetches from the store, also without a sign-in token, and takes the same kind of override as
// put().
Put get(const Url& url, const std::string& path_override = "") {
  httplib::Client c("127.0.0.1", url.port);
  auto res = c.Get((path_override.empty() ? url.path : path_override).c_str());
  if (!res) return {};
  return {res->status, res->body, res->headers};
}

// A small real PNG whose bytes are compared with what the store returns, so a changed or
// re-encoded image would be noticed.
const std::string kPng = photos::demo_png(8, 8, 0x112233, 0x445566);

// Adds a job with a mechanic under way to the demo server. The base is constructed first, so the
// server and tokens exist by the time en_route() makes the job.
struct Photos : DemoServer {
  std::string job_id = en_route();
  std::string path() const { return "/api/v1/jobs/" + job_id + "/photos"; }
  // Step one: declares a type and a size and gets back an id and an upload address. Nothing here
  // compares the size with real bytes, so a test may declare a false one. An empty token stands
  // for the operator.
  Answer ask(const std::string& type, std::int64_t size, const std::string& token = "") const {
    return s.call("POST", path(), token.empty() ? op : token, json{{"contentType", type}, {"sizeBytes", size}});
  }
  // Step three: asks the service to show the uploaded photo and returns just the status. The
  // operator confirms unless another token is given.
  int confirm(const std::string& photo_id, const std::string& token = "") const {
    return s.call("PATCH", path(), token.empty() ? op : token, json{{"photoId", photo_id}}).status;
  }
  // The store's folder on disk, where a finished photo lies under its id as the file name.
  std::filesystem::path folder() const { return std::filesystem::path(s.dir()) / "data" / "photos"; }
};

TEST(Photos, ThreeStepUploadShowsThePhotoToBothSidesAndStaffFromItsOwnOrigin) {
  Photos d;
  EXPECT_EQ(d.job(d.job_id, d.op)["canAddPhotos"], true);
  EXPECT_EQ(d.job(d.job_id, d.mech)["canAddPhotos"], true);
  auto asked = d.ask("image/png", static_cast<std::int64_t>(kPng.size()));
  ASSERT_EQ(asked.status, 201) << asked.body;
  EXPECT_EQ(asked.data()["contentType"], "image/png");
  std::string id = asked.data()["photoId"];
  auto url = split(asked.data()["uploadUrl"]);
  // Another port is another origin to a browser, so an uploaded file is not served from the origin
  // of the service's pages.
  EXPECT_NE(url.port, d.s.port()) << "uploaded bytes never share the service's origin";
  EXPECT_EQ(d.confirm(id), 409) << "nothing to confirm before the bytes arrive";
  EXPECT_EQ(d.s.call("GET", d.path(), d.op).data().size(), 0u);

  EXPECT_EQ(put(url, "image/png", kPng).status, 201);
  // The mechanic is on the job and may view its photos, yet gets 404 for confirming one that the
  // operator uploaded.
  EXPECT_EQ(d.confirm(id, d.mech), 404) << "only the uploader confirms";
  EXPECT_EQ(d.confirm(id), 200);
  EXPECT_EQ(d.confirm(id), 200) << "confirming again changes nothing";

  auto dispatch = d.s.sign_in("dispatch@demo.test");
  // Each viewer fetches the image through the address in their own list, so both the listing and
  // the read address are tried for all three.
  for (const auto& token : {d.op, d.mech, dispatch}) {
    auto list = d.s.call("GET", d.path(), token);
    ASSERT_EQ(list.status, 200);
    ASSERT_EQ(list.data().size(), 1u);
    const auto& p = list.data()[0];
    EXPECT_EQ(p["id"], id);
    EXPECT_EQ(p["uploadedByRole"], "OPERATOR");
    EXPECT_FALSE(p["uploadedByName"].get<std::string>().empty());
    auto image = get(split(p["url"]));
    EXPECT_EQ(image.status, 200);
    EXPECT_EQ(image.body, kPng);
    EXPECT_EQ(httplib::detail::get_header_value(image.headers, "Content-Type", 0, ""), std::string("image/png"));
    // nosniff tells the browser to keep to the declared type, and the sandbox policy confines the
    // content if it is opened as a page.
    EXPECT_EQ(httplib::detail::get_header_value(image.headers, "X-Content-Type-Options", 0, ""),
              std::string("nosniff"));
    EXPECT_NE(
        std::string(httplib::detail::get_header_value(image.headers, "Content-Security-Policy", 0, "")).find("sandbox"),
        std::string::npos);
  }
  EXPECT_EQ(d.s.call("GET", d.path(), d.mech2).status, 404) << "a mechanic not on the job sees nothing";
  // A mechanic outside the job gets 404, while staff, who can see the job, get 403 for adding.
  EXPECT_EQ(d.ask("image/png", 10, d.mech2).status, 404);
  EXPECT_EQ(d.ask("image/png", 10, dispatch).status, 403) << "staff read photos, they do not add them";
  auto asked_by_mechanic = d.ask("image/jpeg", 10, d.mech);
  EXPECT_EQ(asked_by_mechanic.status, 201);
}

TEST(Photos, AskingRefusesTypesOtherThanJpegPngAndWebp) {
  Photos d;
  // The declared type is refused at the asking step, before an upload address is issued, and the
  // error details name the field.
  for (const auto* type : {"image/gif", "image/svg+xml", "text/html", ""}) {
    auto a = d.ask(type, 100);
    EXPECT_EQ(a.status, 422) << type;
    EXPECT_TRUE(a.body["error"]["details"].contains("contentType")) << type;
  }
  EXPECT_EQ(d.ask("image/png", 0).status, 422);
  // A size sent as text is refused rather than converted to a number.
  EXPECT_EQ(d.s.call("POST", d.path(), d.op, json{{"contentType", "image/png"}, {"sizeBytes", "12"}}).status, 422);
}

TEST(Photos, TheStoreRefusesWrongTypeLengthFirstBytesAndSpentOrForgedAddresses) {
  // A cap of 1000 bytes lets the row that exceeds it use a short body.
  Server small({"--demo", "--photo-max-bytes", "1000"});
  auto op = small.sign_in("operator@demo.test");
  auto mech = small.sign_in("mechanic@demo.test");
  auto job = small.call("POST", "/api/v1/jobs", op, a_posting()).data()["id"].get<std::string>();
  small.call("POST", "/api/v1/jobs/" + job + "/acceptance", mech);
  auto path = "/api/v1/jobs/" + job + "/photos";
  // Returns the id with the address already split. It reads both without checking the status, so
  // every row must declare something that the asking step accepts.
  auto ask = [&](const std::string& type, std::size_t size) {
    auto a = small.call("POST", path, op, json{{"contentType", type}, {"sizeBytes", size}});
    return std::make_pair(a.data()["photoId"].get<std::string>(), split(a.data()["uploadUrl"]));
  };
  std::string gif = "GIF89a" + std::string(40, 'x');
  // These samples are a correct opening followed by filler. That the JPEG and WebP ones are
  // accepted shows that the store judges the first bytes and does not decode the picture.
  std::string jpeg_head = std::string("\xFF\xD8\xFF\xE0", 4) + std::string(60, 'j');
  // The WEBP mark comes after RIFF and four length bytes. Those are built separately because a
  // zero byte inside a plain literal would end the string early.
  std::string webp = "RIFF" + std::string(4, '\0') + "WEBP" + std::string(30, 'w');
  // The declared type and size go into the request for an address; the sent type and bytes go to
  // the store. A row provokes a refusal by making the two disagree, by sending content that does
  // not fit its type, or by exceeding the cap.
  struct Row {
    const char* name;
    std::string declared_type, sent_type, bytes;
    std::size_t declared_size;
    int status;
  };
  // The row over the cap declares its true length, 64 + 1200 = 1264 bytes, so it is refused for
  // exceeding 1000 and not for a mismatch.
  std::vector<Row> rows{
      {"a type other than the one signed", "image/png", "image/jpeg", kPng, kPng.size(), 415},
      {"a GIF sent as PNG", "image/png", "image/png", gif, gif.size(), 415},
      {"text sent as JPEG", "image/jpeg", "image/jpeg", std::string(64, 'a'), 64, 415},
      {"PNG bytes sent as WebP", "image/webp", "image/webp", kPng, kPng.size(), 415},
      {"shorter than declared", "image/png", "image/png", kPng.substr(0, 20), kPng.size(), 400},
      {"longer than declared", "image/jpeg", "image/jpeg", jpeg_head + "more", jpeg_head.size(), 400},
      {"over the store's cap", "image/jpeg", "image/jpeg", jpeg_head + std::string(1200, 'x'), jpeg_head.size() + 1200,
       413},
      {"a real JPEG head", "image/jpeg", "image/jpeg", jpeg_head, jpeg_head.size(), 201},
      {"a real WebP head", "image/webp", "image/webp", webp, webp.size(), 201},
  };
  for (const auto& row : rows) {
    auto [id, url] = ask(row.declared_type, row.declared_size);
    auto answer = put(url, row.sent_type, row.bytes);
    EXPECT_EQ(answer.status, row.status) << row.name << ": " << answer.body;
    // A refused upload leaves nothing to confirm, hence 409, and no file under the photo's id.
    auto confirmed = small.call("PATCH", path, op, json{{"photoId", id}}).status;
    EXPECT_EQ(confirmed, row.status == 201 ? 200 : 409) << row.name;
    auto stored = std::filesystem::exists(std::filesystem::path(small.dir()) / "data" / "photos" / id);
    EXPECT_EQ(stored, row.status == 201) << row.name;
  }
  for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(small.dir()) / "data" / "photos"))
    EXPECT_EQ(entry.path().filename().string().rfind(".incoming", 0), std::string::npos) << "half-written upload left";
}

TEST(Photos, AnUploadAddressIsGoodOnceAndOnlyAsSigned) {
  Photos d;
  auto asked = d.ask("image/png", static_cast<std::int64_t>(kPng.size()));
  std::string id = asked.data()["photoId"];
  auto url = split(asked.data()["uploadUrl"]);
  // Works on a copy of the genuine path and replaces the first occurrence of the given text, which
  // must be present. The real address stays intact for the upload at the end.
  auto forged = [&](const std::string& from, const std::string& to) {
    auto p = url.path;
    p.replace(p.find(from), from.size(), to);
    return p;
  };
  // Skips the 8 characters of "expires=" and takes the 13 that follow. Putting a 9 in place of the
  // first one gives a later time of the same length.
  auto expires_at = url.path.substr(url.path.find("expires=") + 8, 13);
  // A later expiry, a larger cap, another photo's id or a bent signature: the signature no longer fits.
  EXPECT_EQ(put(url, "image/png", kPng, forged("expires=" + expires_at, "expires=9" + expires_at.substr(1))).status,
            403);
  // Puts a 9 in front of the existing figure, so a cap of 1000 would read 91000.
  EXPECT_EQ(put(url, "image/png", kPng, forged("max=", "max=9")).status, 403);
  EXPECT_EQ(put(url, "image/png", kPng, forged(id, "p_AAAAAAAAAAAAAAAAAAAAAA")).status, 403);
  EXPECT_EQ(put(url, "image/png", kPng, forged("sig=", "sig=A")).status, 403);
  EXPECT_EQ(put(url, "image/png", kPng, url.path.substr(0, url.path.find('?'))).status, 403) << "no signature";
  // Path tricks in the id never reach the file system.
  for (const std::string trick : {"/objects/..%2Fumbra.db", "/objects/%2e%2e%2f%2e%2e%2fumbra.db",
                                  "/objects/p_..%2F..%2Fx", "/objects/.incoming-x", "/objects/p_%00aaaaaaaaaaaa"}) {
    // The genuine query is kept, so the id in the path is the part that has been tampered with.
    // Any error status will do, since the refusal may come from different checks.
    auto q = trick + url.path.substr(url.path.find('?'));
    EXPECT_GE(put(url, "image/png", kPng, q).status, 400) << trick;
    EXPECT_GE(get(url, q).status, 400) << trick;
  }
  // The real upload follows the forgeries, which shows that a refused attempt does not use up the
  // address.
  EXPECT_EQ(put(url, "image/png", kPng).status, 201) << "the forgeries did not spend the address";
  EXPECT_EQ(put(url, "image/png", kPng).status, 409) << "a used address is spent";
  // A read address is not an upload address, and an upload address does not read.
  EXPECT_EQ(get(url).status, 403);
}

TEST(Photos, UnconfirmedPhotosADayOldGoWithTheirFilesAtTheNextSweepAndConfirmedOnesStay) {
  Photos d;
  // One photo per state it can be left in; `uploaded` sends its bytes, `confirmed` confirms it too.
  auto add = [&](bool uploaded, bool confirmed, const std::string& bytes = kPng) {
    // Declares the length of the bytes given, so an upload made here cannot fail for its length.
    auto asked = d.ask("image/png", static_cast<std::int64_t>(bytes.size()));
    std::string id = asked.data()["photoId"];
    // The answer is not checked because one caller sends bytes that are meant to be refused.
    if (uploaded) put(split(asked.data()["uploadUrl"]), "image/png", bytes);
    if (confirmed) {
      EXPECT_EQ(d.confirm(id), 200);
    }
    return id;
  };
  auto old_confirmed = add(true, true);
  auto old_stored = add(true, false);
  auto old_asked = add(false, false);
  // GIF89a is 6 characters long, and the filler brings the total back to the length of the PNG.
  // The upload fails on its first bytes and leaves a failed record behind.
  auto old_failed = add(true, false, "GIF89a" + std::string(kPng.size() - 6, 'x'));
  // Asked for but not sent; the update below puts the record into the receiving state, as if an
  // upload had broken off midway.
  auto old_receiving = add(false, false);
  auto young_stored = add(true, false);
  auto young_asked = add(false, false);
  std::string error;
  auto sql = db::Conn::open(d.s.db_path(), error);
  ASSERT_TRUE(sql) << error;
  sql->exec(("UPDATE photos SET state = 'RECEIVING' WHERE public_id = '" + old_receiving + "'").c_str());
  auto age = [&](const std::string& id, std::int64_t hours) {
    // Moves the time of asking back by the given hours. With 25 and 23 the two groups lie an hour
    // either side of a day.
    auto at = clock::iso(clock::now_ms() - hours * clock::kHour);
    sql->exec(("UPDATE photos SET asked_at = '" + at + "' WHERE public_id = '" + id + "'").c_str());
  };
  for (const auto& id : {old_confirmed, old_stored, old_asked, old_failed, old_receiving}) age(id, 25);
  for (const auto& id : {young_stored, young_asked}) age(id, 23);
  // Closes the test's own connection before the service is stopped and started again.
  sql.reset();
  // Files without a record: a day-old photo file and partial upload go, a fresh one may still be arriving.
  auto stray = [&](const std::string& name, std::int64_t hours) {
    // With no record to hold a date, a stray file has its age set through its modification time.
    std::ofstream(d.folder() / name, std::ios::binary) << kPng;
    std::filesystem::last_write_time(d.folder() / name,
                                     std::filesystem::file_time_type::clock::now() - std::chrono::hours(hours));
  };
  stray("p_StrayStrayStrayStray01", 25);
  stray(".incoming-p_StrayStrayStrayStray02-abcdef", 25);
  stray(".incoming-p_StrayStrayStrayStray03-abcdef", 1);

  d.s.stop();
  d.s.start({"--demo"});  // a sweep runs before the first request is served
  sql = db::Conn::open(d.s.db_path(), error);
  ASSERT_TRUE(sql) << error;
  std::set<std::string> kept;
  // Collects the remaining records, and then the remaining files, so that the two can be compared
  // in both directions.
  for (auto st = sql->prepare("SELECT public_id FROM photos"); st.step();) kept.insert(st.text(0));
  std::set<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(d.folder())) files.insert(entry.path().filename());
  // The confirmed photo is as old as the swept ones, so confirmation is what saves it; the two
  // young ones are kept for their age.
  for (const auto& id : {old_confirmed, young_stored, young_asked}) EXPECT_TRUE(kept.contains(id)) << id;
  for (const auto& id : {old_stored, old_asked, old_failed, old_receiving}) EXPECT_FALSE(kept.contains(id)) << id;
  // The young photo that was asked for but not uploaded is left out here, since it has a record
  // but no file.
  for (const auto& id : {old_confirmed, young_stored, std::string(".incoming-p_StrayStrayStrayStray03-abcdef")})
    EXPECT_TRUE(files.contains(id)) << id;
  for (const auto& id :
       {old_stored, std::string("p_StrayStrayStrayStray01"), std::string(".incoming-p_StrayStrayStrayStray02-abcdef")})
    EXPECT_FALSE(files.contains(id)) << id;
  // Checks the other direction: a file named like a photo id must have a record. Partial uploads
  // have other names and pass.
  for (const auto& file : files) {
    auto is_id = photos::valid_photo_id(file);
    EXPECT_TRUE(!is_id || kept.contains(file)) << file << " is a photo file without a record";
  }

  EXPECT_EQ(d.confirm(old_stored), 404) << "a swept photo is gone, not half there";
  EXPECT_EQ(d.confirm(young_stored), 200);
  auto list = d.s.call("GET", d.path(), d.op).data();
  // The young photo joins the list once confirmed, after the older one.
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]["id"], old_confirmed);
  EXPECT_EQ(get(split(list[0]["url"])).body, kPng) << "a confirmed photo keeps its image, however old";
  EXPECT_EQ(list[1]["id"], young_stored);
}

TEST(Photos, AStoredPhotoPastItsDayIsRefusedAsIfSweptBeforeTheSweepRuns) {
  Photos d;
  // Asks and uploads but does not confirm, leaving a photo that waits for its last step.
  auto stored = [&] {
    auto asked = d.ask("image/png", static_cast<std::int64_t>(kPng.size()));
    std::string id = asked.data()["photoId"];
    EXPECT_EQ(put(split(asked.data()["uploadUrl"]), "image/png", kPng).status, 201);
    return id;
  };
  auto late = stored();
  auto in_time = stored();
  std::string error;
  auto sql = db::Conn::open(d.s.db_path(), error);
  ASSERT_TRUE(sql) << error;
  auto age = [&](const std::string& id, std::int64_t minutes) {
    auto at = clock::iso(clock::now_ms() - minutes * clock::kMinute);
    sql->exec(("UPDATE photos SET asked_at = '" + at + "' WHERE public_id = '" + id + "'").c_str());
  };
  // 24 * 60 + 30 is 1470 minutes, half an hour past the day; the next line gives 1410, half an
  // hour short of it. The service keeps running, so the age is judged when the confirmation
  // arrives.
  age(late, 24 * 60 + 30);
  age(in_time, 24 * 60 - 30);
  sql.reset();

  // A swept photo has no record left, like an id that never had one.
  auto swept = d.s.call("PATCH", d.path(), d.op, json{{"photoId", "p_SweptSweptSweptSwept01"}});
  auto refused = d.s.call("PATCH", d.path(), d.op, json{{"photoId", late}});
  ASSERT_EQ(swept.status, 404);
  EXPECT_EQ(refused.status, 404);
  // The whole error is compared, not just the status, so a late photo reads exactly like one that
  // has no record.
  EXPECT_EQ(refused.body["error"], swept.body["error"]);
  EXPECT_EQ(d.confirm(late), 404) << "asking again does not bring it back";
  EXPECT_EQ(d.confirm(in_time), 200) << "half an hour short of a day is still in time";
  auto list = d.s.call("GET", d.path(), d.op).data();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["id"], in_time);
}

TEST(Photos, FinishedJobsTakeNoNewPhotosAndDemoJobsCarryRealImages) {
  DemoServer d;
  int with_photos = 0;
  for (const auto& j : d.s.call("GET", "/api/v1/me/jobs", d.op).data()) {
    auto list = d.s.call("GET", "/api/v1/jobs/" + j["id"].get<std::string>() + "/photos", d.op);
    ASSERT_EQ(list.status, 200);
    if (list.data().empty()) continue;
    ++with_photos;
    // Fetches the bytes of every listed demo photo and checks that they open as a PNG does, so a
    // record without a usable file would fail.
    for (const auto& p : list.data()) {
      auto image = get(split(p["url"]));
      EXPECT_EQ(image.status, 200);
      EXPECT_TRUE(photos::magic_matches("image/png", image.body));
    }
    if (j["status"] == "COMPLETE" || j["status"] == "CANCELLED") ADD_FAILURE() << "demo photos are on active jobs";
  }
  // Counts jobs that have photos, not the photos themselves.
  EXPECT_EQ(with_photos, 2);
  for (const auto& j : d.s.call("GET", "/api/v1/me/jobs", d.op).data()) {
    if (j["status"] != "COMPLETE") continue;
    std::string id = j["id"];
    // The flag a client reads and the answer to an actual request have to agree on a finished job.
    EXPECT_EQ(d.job(id, d.op)["canAddPhotos"], false);
    EXPECT_EQ(
        d.s.call("POST", "/api/v1/jobs/" + id + "/photos", d.op, json{{"contentType", "image/png"}, {"sizeBytes", 9}})
            .status,
        409);
  }
}

TEST(Incidents, AReportNeedsACategoryAndTwentyCharactersAndShowsOnlyToItsReporterAndStaff) {
  DemoServer d;
  auto job = d.en_route();
  auto path = "/api/v1/jobs/" + job + "/incidents";
  auto report = [&](const std::string& token, const std::string& category, const std::string& text) {
    return d.s.call("POST", path, token, json{{"category", category}, {"description", text}});
  };
  // The text has 2 + 19 + 2 = 23 characters as sent, so the refusal shows that spaces are trimmed
  // before counting.
  EXPECT_EQ(report(d.op, "SAFETY", "  " + std::string(19, 'a') + "  ").status, 422) << "19 characters after trimming";
  EXPECT_EQ(report(d.op, "SAFETY", std::string(4001, 'a')).status, 422);
  EXPECT_EQ(report(d.op, "WEATHER", std::string(30, 'a')).status, 422);
  EXPECT_EQ(report(d.op, "", std::string(30, 'a')).status, 422);
  // Twenty characters after trimming are just enough, and the stored text comes back without the
  // spaces.
  auto filed = report(d.op, "SAFETY", "  " + std::string(20, 'b') + "  ");
  ASSERT_EQ(filed.status, 201) << filed.body;
  EXPECT_EQ(filed.data()["description"], std::string(20, 'b'));
  EXPECT_EQ(filed.data()["status"], "OPEN");
  EXPECT_EQ(report(d.mech, "CONDUCT", "The operator's contact did not answer the phone.").status, 201);
  // The outsider gets 404 because the job is hidden from them; the desk can read reports but gets
  // 403 for filing one.
  EXPECT_EQ(report(d.mech2, "OTHER", std::string(30, 'c')).status, 404);
  auto dispatch = d.s.sign_in("dispatch@demo.test");
  EXPECT_EQ(report(dispatch, "OTHER", std::string(30, 'c')).status, 403);

  // Two reports were filed, one from each side. Either side reads back one, its own, and the desk
  // reads both.
  auto mine = d.s.call("GET", path, d.op).data();
  ASSERT_EQ(mine.size(), 1u);
  EXPECT_EQ(mine[0]["category"], "SAFETY");
  EXPECT_EQ(d.s.call("GET", path, d.mech).data().size(), 1u);
  EXPECT_EQ(d.s.call("GET", path, dispatch).data().size(), 2u);
  EXPECT_EQ(d.s.call("GET", path, d.mech2).status, 404);
}

TEST(Incidents, TheDemoHasOneOpenReport) {
  DemoServer d;
  int open = 0;
  // Adds up the open reports that the operator may see across their jobs; the comparison counts as
  // 1 when true.
  for (const auto& j : d.s.call("GET", "/api/v1/me/jobs", d.op).data())
    for (const auto& r : d.s.call("GET", "/api/v1/jobs/" + j["id"].get<std::string>() + "/incidents", d.op).data())
      open += r["status"] == "OPEN";
  EXPECT_EQ(open, 1);
}

TEST(ChatKeys, OwnMessagesCarryTheKeyTheyWereSentWithAndAReplayStoresOnce) {
  DemoServer d;
  auto job = d.en_route();
  // The body stays the same from call to call, so the key is what marks a second send as a repeat.
  auto send = [&](const std::string& key) {
    return d.s.call("POST", "/api/v1/jobs/" + job + "/messages", d.op, json{{"body", "On the east ramp"}},
                    {{"Idempotency-Key", key}});
  };
  EXPECT_EQ(send("k-1").status, 201);
  // The repeat gets 201 like the first, so a device that missed the first answer can simply send
  // again; the list still holds one message.
  EXPECT_EQ(send("k-1").status, 201);
  auto mine = d.s.call("GET", "/api/v1/jobs/" + job + "/chat", d.op).data()["messages"];
  ASSERT_EQ(mine.size(), 1u);
  EXPECT_EQ(mine[0]["key"], "k-1");
  // The other side receives the same message without the key.
  auto theirs = d.s.call("GET", "/api/v1/jobs/" + job + "/chat", d.mech).data()["messages"];
  ASSERT_EQ(theirs.size(), 1u);
  EXPECT_FALSE(theirs[0].contains("key")) << "the key is the sender's own";
}

}  // namespace
}  // namespace umbra::test
