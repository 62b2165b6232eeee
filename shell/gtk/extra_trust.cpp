/*
 * While the web context is set up, before any window loads a page, picks the certificates that
 * verify against one authority and registers each with the context, once per host it names.
 */
#include "shell/gtk/extra_trust.h"

#include <gio/gio.h>

#include "shell/gtk/gtk_handles.h"

namespace brenwick::shell::gtk {
namespace {

void allow_for_names(WebKitWebContext* context, GTlsCertificate* certificate) {
    if (const gptr_array_ptr names(g_tls_certificate_get_dns_names(certificate)); names) {
        for (guint i = 0; i < names->len; ++i) {
            auto* name = static_cast<GBytes*>(g_ptr_array_index(names.get(), i));
            gsize size = 0;
            const auto* data = static_cast<const char*>(g_bytes_get_data(name, &size));
            // GBytes carry a length and no promised terminator; the copy adds the one c_str()
            // needs.
            const std::string host(data, size);
            webkit_web_context_allow_tls_certificate_for_host(context, certificate, host.c_str());
        }
    }
    if (const gptr_array_ptr addresses(g_tls_certificate_get_ip_addresses(certificate));
        addresses) {
        for (guint i = 0; i < addresses->len; ++i) {
            const gchar_ptr text(
                g_inet_address_to_string(G_INET_ADDRESS(g_ptr_array_index(addresses.get(), i))));
            webkit_web_context_allow_tls_certificate_for_host(context, certificate, text.get());
        }
    }
}

}  // namespace

void trust_extra_authority(WebKitWebContext* context, const std::string& ca_file) {
    if (ca_file.empty())
        return;
    gobject_ptr<GTlsCertificate> authority(
        g_tls_certificate_new_from_file(ca_file.c_str(), nullptr));
    if (!authority)
        return;
    // "/demo/ca.pem" gives "/demo/server.pem"; without a slash, npos + 1 wraps to 0 and the bare
    // name resolves against the working directory.
    const std::string server_file = ca_file.substr(0, ca_file.rfind('/') + 1) + "server.pem";
    const gobject_list_ptr certificates(
        g_tls_certificate_list_new_from_file(server_file.c_str(), nullptr));
    for (GList* item = certificates.get(); item; item = item->next) {
        auto* certificate = G_TLS_CERTIFICATE(item->data);
        // Zero means no error flag at all, so an expired certificate is passed over too. The null
        // identity skips host matching, since the names are read from the certificate afterwards.
        if (g_tls_certificate_verify(certificate, nullptr, authority.get()) == 0) {
            allow_for_names(context, certificate);
        }
    }
}

}  // namespace brenwick::shell::gtk
