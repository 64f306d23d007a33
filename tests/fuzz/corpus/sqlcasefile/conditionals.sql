--<SQL Name="q">
--  <Case Name="one"><Param a="#5" b="#name desc" t="#goods" p="#in (1,2)"/><Define x="true" y="false"/></Case>
--</SQL>
select * from @t where id >= @a
--#ifdef x
  and kind @p
--#endif
order by @b
