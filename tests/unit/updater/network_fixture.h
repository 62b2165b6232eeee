// A fixture with a temporary folder, a test-time certificate authority and a
// local HTTPS server, plus an updater configuration that trusts that
// authority through the extra-CA option only.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "tests/unit/updater/support/https_server.h"
#include "tests/unit/updater/support/temp_folder.h"
#include "tests/unit/updater/support/tls_material.h"
#include "updater/config.h"

namespace brenwick::test {

class network_test : public testing::Test {
protected:
    static void SetUpTestSuite() {
        s_tls_folder = std::make_unique<temp_folder>();
        s_tls = make_tls_material(s_tls_folder->path());
    }
    static void TearDownTestSuite() { s_tls_folder.reset(); }

    void SetUp() override { m_server = std::make_unique<https_server>(s_tls); }

    https_server& server() { return *m_server; }
    const temp_folder& folder() const { return m_folder; }

    // Version 1.0.1, the given endpoints, the test authority trusted.
    updater::updater_config config(std::vector<std::string> endpoints = {}) const {
        updater::updater_config c;
        c.product_name = "브렌윅";
        c.current_version = "1.0.1";
        c.endpoints = std::move(endpoints);
        c.extra_ca_file = s_tls.ca_certificate.string();
        c.temp_root = m_folder.path();
        return c;
    }

    static void serve_json(httplib::Response& response, const std::string& body) {
        response.set_content(body, "application/json");
    }

    inline static std::unique_ptr<temp_folder> s_tls_folder;
    inline static tls_material s_tls;

private:
    temp_folder m_folder;
    std::unique_ptr<https_server> m_server;
};

}  // namespace brenwick::test
