#!/usr/bin/env python3
"""Checks the stations dashboard without a Grafana: one row repeated per station, holding
the weight, the indicator, the service restarts and the companions, each panel asking only
for its own row's station."""
import json
import re
import sys

# What each station row must show, by the series its panels ask for.
REQUIRED_SERIES = {
    "weight": "vesk_weight_kg",
    "indicator state": "vesk_indicator_code",
    "service restarts": "vesk_supervisor_service_restarts_total",
    "companions": "vesk_supervisor_companion_running",
}
SERIES_NAME = re.compile(r"\b(vesk_[a-z_]+|up)\b(\{[^}]*\})?")
OWN_STATION = 'station="$station"'


def station_variable(dashboard):
    variables = {v.get("name"): v for v in dashboard.get("templating", {}).get("list", [])}
    variable = variables.get("station")
    if variable is None:
        return ["no template variable 'station'"]
    query = variable.get("query")
    query = query.get("query", "") if isinstance(query, dict) else str(query)
    problems = []
    if variable.get("type") != "query" or "station" not in query:
        problems.append("'station' is not a query over the label station")
    if not (variable.get("multi") and variable.get("includeAll")):
        problems.append("'station' does not offer several stations and All")
    return problems


def station_rows(panels):
    """The panels of each row that repeats over station, in dashboard order."""
    rows, current = [], None
    for panel in panels:
        if panel.get("type") == "row":
            current = [] if panel.get("repeat") == "station" else None
            if current is not None:
                rows.append(current)
                current.extend(panel.get("panels", []))  # a collapsed row holds its panels
        elif current is not None:
            current.append(panel)
    return rows


def target_problems(panel):
    problems = []
    for target in panel.get("targets", []):
        expr = target.get("expr", "")
        for name, matchers in SERIES_NAME.findall(expr):
            if OWN_STATION not in matchers:
                problems.append(f"panel '{panel.get('title')}': {name} without {OWN_STATION}")
        datasource = target.get("datasource", panel.get("datasource", {}))
        if datasource.get("uid") != "${datasource}":
            problems.append(f"panel '{panel.get('title')}' does not use the chosen data source")
    return problems


def check(dashboard):
    problems = station_variable(dashboard)
    rows = station_rows(dashboard.get("panels", []))
    if len(rows) != 1:
        return problems + [f"{len(rows)} rows repeat over station, not one"]
    row = rows[0]
    asked = " ".join(t.get("expr", "") for p in row for t in p.get("targets", []))
    for what, series in REQUIRED_SERIES.items():
        if not re.search(rf"\b{series}\b", asked):
            problems.append(f"the station row shows no {what} ({series})")
    for panel in row:
        problems += target_problems(panel)
    ids = [p.get("id") for p in dashboard.get("panels", [])]
    if len(ids) != len(set(ids)):
        problems.append("panel ids repeat")
    return problems


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: check_dashboard.py DASHBOARD.json")
    with open(sys.argv[1], encoding="utf-8") as f:
        try:
            dashboard = json.load(f)
        except json.JSONDecodeError as error:
            sys.exit(f"{sys.argv[1]}: not JSON: {error}")
    problems = check(dashboard)
    for problem in problems:
        print(f"{sys.argv[1]}: {problem}")
    if problems:
        sys.exit(1)
    print(f"{sys.argv[1]}: one row per station with {', '.join(REQUIRED_SERIES)}")


if __name__ == "__main__":
    main()
