# BB(2), the champion, and BB(2) with an undefined halt
1RB1LB_1LA1RZ
1RB1LB_1LA---
