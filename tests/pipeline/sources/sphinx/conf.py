project = "Jane's Garden"
author = "Jane"
