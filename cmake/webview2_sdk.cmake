# The Microsoft WebView2 SDK for the Windows shell module: the pinned
# Microsoft.Web.WebView2 package, restored from the NuGet registry by the
# `dotnet` command into the build folder at configure time. Nothing of it
# lives in the source tree.
#
# Defines the imported target brenwick::webview2_sdk (headers) and the
# variable BRENWICK_WEBVIEW2_LOADER_DLL (the loader DLL that ships beside
# the program).

set(BRENWICK_WEBVIEW2_VERSION "1.0.2903.40" CACHE STRING "Pinned Microsoft.Web.WebView2 package version")

set(_wv2_root ${CMAKE_BINARY_DIR}/webview2-sdk)
set(_wv2_package ${_wv2_root}/packages/microsoft.web.webview2/${BRENWICK_WEBVIEW2_VERSION})
set(_wv2_native ${_wv2_package}/build/native)

if(NOT EXISTS ${_wv2_native}/include/WebView2.h OR NOT EXISTS ${_wv2_native}/x64/WebView2Loader.dll)
  find_program(BRENWICK_DOTNET dotnet NO_CMAKE_FIND_ROOT_PATH)
  if(NOT BRENWICK_DOTNET)
    message(FATAL_ERROR "The Windows build needs the `dotnet` command to restore the WebView2 SDK "
                        "(Microsoft.Web.WebView2 ${BRENWICK_WEBVIEW2_VERSION}) from NuGet.")
  endif()
  # A project that only references the package; restoring it fetches the
  # package into our own packages folder.
  file(WRITE ${_wv2_root}/restore/webview2-sdk.csproj
"<Project Sdk=\"Microsoft.NET.Sdk\">
  <PropertyGroup>
    <TargetFramework>netstandard2.0</TargetFramework>
  </PropertyGroup>
  <ItemGroup>
    <PackageReference Include=\"Microsoft.Web.WebView2\" Version=\"[${BRENWICK_WEBVIEW2_VERSION}]\" />
  </ItemGroup>
</Project>
")
  message(STATUS "Restoring Microsoft.Web.WebView2 ${BRENWICK_WEBVIEW2_VERSION} from NuGet")
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env DOTNET_CLI_TELEMETRY_OPTOUT=1 DOTNET_NOLOGO=1
            DOTNET_SKIP_FIRST_TIME_EXPERIENCE=1
            ${BRENWICK_DOTNET} restore ${_wv2_root}/restore/webview2-sdk.csproj
            --packages ${_wv2_root}/packages
    RESULT_VARIABLE _wv2_rc OUTPUT_VARIABLE _wv2_out ERROR_VARIABLE _wv2_out)
  if(NOT _wv2_rc EQUAL 0 OR NOT EXISTS ${_wv2_native}/include/WebView2.h)
    message(FATAL_ERROR "Restoring the WebView2 SDK failed:\n${_wv2_out}")
  endif()
endif()

add_library(brenwick::webview2_sdk INTERFACE IMPORTED)
# The SDK's headers as system headers (their own warnings are not ours), and
# our MinGW compatibility shims for them.
target_include_directories(brenwick::webview2_sdk SYSTEM INTERFACE
  ${PROJECT_SOURCE_DIR}/shell/webview2/sdk_compat ${_wv2_native}/include)
set(BRENWICK_WEBVIEW2_LOADER_DLL ${_wv2_native}/x64/WebView2Loader.dll)
