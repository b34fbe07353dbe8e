# comment

id = text { $arg } more {$b}
empty =
nested-id_2 = {   $x   }   
