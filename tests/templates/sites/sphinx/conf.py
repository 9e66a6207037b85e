import os

project = "Quillaby: a test"
copyright = "2024, Ann Example"
author = "Ann Example"
release = "1.5"
templates_path = ["_templates"]
html_theme = os.environ["QUILLABY_THEME"]
if html_theme == "alabaster":
    html_sidebars = {"**": ["about.html", "navigation.html", "relations.html", "searchbox.html"]}
