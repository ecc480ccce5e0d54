// Vehicles: catalogue identities are checked against the catalogue, plates stay unique within a
// shop across deletes, and a delete goes through only with the preview the owner saw.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/test_server.h"
#include "vehicles/vehicle_catalog.h"

namespace velmora::service::testing {
namespace {

using nlohmann::json;

class VehiclesTest : public ::testing::Test {
  protected:
    // Members initialise in declaration order: the server must exist before owner signs in through
    // it.
    TestServer s;
    std::string owner = s.token_for(kOwnerPhone);
    int ids = 0;

    // Takes the first customer the owner's listing returns, which means each call to body makes a
    // fresh request.
    std::string customer() { return s.get("/api/customers?limit=1", owner).body[0]["publicId"]; }
    json body(const std::string& plate, json extra = json::object()) {
        // The counter gives each request body a distinct clientRequestId, with suffixes 10, 11, 12
        // and so on within one test.
        json b = {{"plateNumber", plate},
                  {"makeCatalogPublicId", "mk-fiat"},
                  {"modelCatalogPublicId", "sr-fiat-egea"},
                  {"currentKm", 1000},
                  {"customerPublicId", customer()},
                  {"previousVehicleDecision", "ASK"},
                  {"clientRequestId",
                   "dsv-0f8e2a3c-1b2d-4e5f-8a9b-0c1d2e3f4a" + std::to_string(10 + ids++)}};
        // update overwrites matching keys, so extra can replace any default field or add new ones.
        b.update(extra);
        return b;
    }
};

TEST(Catalogue, HoldsTheCommonMakesWithSeriesAndVersions) {
    const auto& c = VehicleCatalog::get();
    // At least 40 makes, and no make without series or series without variants.
    EXPECT_GE(c.makes().size(), 40u);
    for (const auto& m : c.makes()) {
        EXPECT_FALSE(m.series.empty()) << m.name;
        for (const auto& s : m.series) EXPECT_FALSE(s.variants.empty()) << m.name << " " << s.name;
    }
}

TEST_F(VehiclesTest, MakesAreFoundAsTypedAndWithoutTheMarksOnTheirLetters) {
    struct Case {
        const char* q;
        const char* make;
        const char* kind;
    };
    // Queries are percent-encoded. Each case names the make that must appear among the results and
    // the matchKind expected for it, so spellings with and without the marked letters are both
    // covered.
    for (const auto& c : std::vector<Case>{{"%C5%A0ko", "Škoda", "direct"},
                                           {"%C5%9Fkoda", "Škoda", "maybe"},
                                           {"skoda", "Škoda", "maybe"},
                                           {"citroen", "Citroën", "maybe"},
                                           {"tofa%C5%9F", "Tofaş", "direct"},
                                           {"TOFAS", "Tofaş", "maybe"}}) {
        const auto makes = s.get(std::string("/api/vehicle-catalog/makes?q=") + c.q, owner).body;
        const auto found = std::find_if(makes.begin(), makes.end(),
                                        [&](const json& m) { return m["name"] == c.make; });
        ASSERT_NE(found, makes.end()) << c.q;
        EXPECT_EQ((*found)["matchKind"], c.kind) << c.q;
    }
    const auto series = s.get("/api/vehicle-catalog/makes/mk-citroen/models?q=elysee", owner);
    ASSERT_EQ(series.status, 200);
    ASSERT_EQ(series.body.size(), 1u);
    EXPECT_EQ(series.body[0]["name"], "C-Elysée");
}

TEST_F(VehiclesTest, IdentitiesThatTheCatalogueDoesNotHoldAreRefused) {
    // Each entry, merged into an otherwise valid body, must make the create fail with 400.
    const std::vector<json> bad = {
        {{"makeCatalogPublicId", "mk-nothing"}},
        {{"modelCatalogPublicId", "sr-renault-clio"}},  // a series of another make
        {{"variantCatalogPublicId", "vr-renault-clio-1-0-tce-90-joy"}},
        {{"model", "Egea"}},  // a series named twice
    };
    for (const auto& extra : bad) {
        const auto a = s.send("POST", "/api/vehicles", body("34ZZ100", extra), owner);
        EXPECT_EQ(a.status, 400) << extra;
    }
    // Dropping the catalogue series and typing a model name must still succeed; the brand then
    // comes from the catalogue make, and the series id stays null.
    auto free_series = body("34ZZ100");
    free_series.erase("modelCatalogPublicId");
    free_series["model"] = "Egea Özel";
    free_series["customVariantName"] = "1.3 Özel";
    const auto ok = s.send("POST", "/api/vehicles", free_series, owner);
    ASSERT_EQ(ok.status, 201) << ok.body;
    EXPECT_EQ(ok.body["brand"], "Fiat");
    EXPECT_EQ(ok.body["model"], "Egea Özel");
    EXPECT_TRUE(ok.body["modelCatalogPublicId"].is_null());
}

TEST_F(VehiclesTest, ADeletedPlateIsOfferedBackAndCreatingNewStillKeepsOnePerShop) {
    const auto made = s.send("POST", "/api/vehicles", body("34ZZ200"), owner);
    ASSERT_EQ(made.status, 201) << made.body;
    const auto id = made.body["publicId"].get<std::string>();
    const auto preview = s.get("/api/vehicles/" + id + "/deletion-preview", owner);
    ASSERT_EQ(preview.status, 200) << preview.body;
    // A preview listing a service the vehicle does not have must be refused as stale rather than
    // acted on.
    const json stale = {
        {"expectedServices",
         json::array({{{"publicId", "x"}, {"updatedAt", "y"}, {"paidAmountCents", 0}}})},
        {"expectedQuotes", json::array()},
        {"expectedDeletionMode", preview.body["deletionMode"]}};
    EXPECT_EQ(s.send("POST", "/api/vehicles/" + id + "/delete", stale, owner).body["code"],
              "VEHICLE_DELETION_PREVIEW_STALE");
    // The vehicle has no services or quotes, so empty lists match the preview exactly.
    const json exact = {{"expectedServices", json::array()},
                        {"expectedQuotes", json::array()},
                        {"expectedDeletionMode", preview.body["deletionMode"]}};
    ASSERT_EQ(s.send("POST", "/api/vehicles/" + id + "/delete", exact, owner).status, 200);

    // The default decision ASK on a previously deleted plate returns 409, naming the deleted
    // vehicle so the client can offer it back.
    const auto asked = s.send("POST", "/api/vehicles", body("34ZZ200"), owner);
    EXPECT_EQ(asked.status, 409);
    EXPECT_EQ(asked.body["code"], "VEHICLE_PREVIOUSLY_REGISTERED");
    EXPECT_EQ(asked.body["previousVehicle"]["vehiclePublicId"], id);

    // CREATE_NEW makes a new record beside the deleted one.
    const auto fresh = s.send("POST", "/api/vehicles",
                              body("34ZZ200", {{"previousVehicleDecision", "CREATE_NEW"}}), owner);
    ASSERT_EQ(fresh.status, 201) << fresh.body;
    // The old record cannot come back over the plate the new one now holds.
    EXPECT_EQ(s.send("POST", "/api/vehicles/" + id + "/restore", json::object(), owner).status,
              409);
    // Once a live vehicle holds the plate, a plain create is refused again, keeping one per shop.
    EXPECT_EQ(s.send("POST", "/api/vehicles", body("34ZZ200"), owner).status, 409);

    // Another shop's owner gets 404, not 403, for this vehicle.
    const auto other = s.token_for(kSecondOwnerPhone);
    EXPECT_EQ(s.get("/api/vehicles/" + fresh.body["publicId"].get<std::string>(), other).status,
              404);
}

}  // namespace
}  // namespace velmora::service::testing
