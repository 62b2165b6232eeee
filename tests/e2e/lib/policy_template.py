#!/usr/bin/env python3
"""Reads a Group Policy template (ADMX) or one of its language files (ADML) and
prints what the checks need of it, as JSON.

    policy_template.py <file.admx|file.adml>

The file must be well-formed XML in the Group Policy namespace, or the
program prints {"error": "..."} and exits 1. For an ADMX: its namespaces,
categories (name, displayName, parent), policies (name, class, displayName,
explainText, presentation, key, valueName, parent, supportedOn, the enabled
and disabled values) and every "$(string.x)" it refers to. For an ADML: its
string ids and presentation ids.
"""
import json
import sys
import xml.etree.ElementTree as ElementTree

NS = "{http://schemas.microsoft.com/GroupPolicy/2006/07/PolicyDefinitions}"


def value_of(element):
    """The first decimal value (or string) under an enabledValue/disabledValue."""
    if element is None:
        return None
    for child in element:
        if child.tag == NS + "decimal":
            return {"decimal": child.get("value")}
        if child.tag == NS + "string":
            return {"string": child.text}
    return None


def parent_of(element):
    parent = element.find(NS + "parentCategory")
    return None if parent is None else parent.get("ref")


def admx(root):
    namespaces = root.find(NS + "policyNamespaces")
    target = namespaces.find(NS + "target")
    categories = [
        {"name": c.get("name"), "displayName": c.get("displayName"), "parent": parent_of(c)}
        for c in root.iter(NS + "category")
    ]
    policies = []
    for p in root.iter(NS + "policy"):
        supported = p.find(NS + "supportedOn")
        policies.append({
            "name": p.get("name"),
            "class": p.get("class"),
            "displayName": p.get("displayName"),
            "explainText": p.get("explainText"),
            "presentation": p.get("presentation"),
            "key": p.get("key"),
            "valueName": p.get("valueName"),
            "parent": parent_of(p),
            "supportedOn": None if supported is None else supported.get("ref"),
            "enabled": value_of(p.find(NS + "enabledValue")),
            "disabled": value_of(p.find(NS + "disabledValue")),
        })
    return {
        "kind": "admx",
        "revision": root.get("revision"),
        "schemaVersion": root.get("schemaVersion"),
        "target": {"prefix": target.get("prefix"), "namespace": target.get("namespace")},
        "using": [
            {"prefix": u.get("prefix"), "namespace": u.get("namespace")}
            for u in namespaces.findall(NS + "using")
        ],
        "minRequiredRevision": root.find(NS + "resources").get("minRequiredRevision"),
        "categories": categories,
        "policies": policies,
    }


def adml(root):
    resources = root.find(NS + "resources")
    table = resources.find(NS + "stringTable")
    presentations = resources.find(NS + "presentationTable")
    return {
        "kind": "adml",
        "revision": root.get("revision"),
        "schemaVersion": root.get("schemaVersion"),
        "strings": {s.get("id"): s.text or "" for s in table.findall(NS + "string")},
        "presentations": [] if presentations is None else
        [p.get("id") for p in presentations.findall(NS + "presentation")],
    }


def main():
    try:
        root = ElementTree.parse(sys.argv[1]).getroot()
        if root.tag == NS + "policyDefinitions":
            print(json.dumps(admx(root), ensure_ascii=False))
        elif root.tag == NS + "policyDefinitionResources":
            print(json.dumps(adml(root), ensure_ascii=False))
        else:
            raise ValueError("not a Group Policy template: " + root.tag)
    except (ElementTree.ParseError, ValueError, AttributeError, OSError) as error:
        print(json.dumps({"error": str(error)}))
        sys.exit(1)


main()
